// The two inner loops of a list conversion, in one form per instruction set: the running sums
// that turn a row's differences into offsets and cursors, and the placing of one span's item at
// its tiles' cursors. Every form writes the same values; the widest the processor runs is
// chosen once (SelectedListKernels).
#pragma once

#include <cstdint>

namespace footprint::runtime {

struct ListKernels {
  // Columns [first, last] of one row: count += row[c], offset written to offsets[c] and, as the
  // tile's cursor, to row[c], then offset += count; returns the offset after `last`. Reads
  // row[first .. last] only.
  uint32_t (*rowOffsets)(uint32_t* row, uint32_t* offsets, int32_t first, int32_t last,
                         uint32_t offset);
  // items[cursor[c]++] = item for the columns first to last. The AVX-512 form scatters through
  // signed 32-bit indices, so its cursors must be below 2^31; the SSE2 form takes any.
  void (*placeItem)(uint32_t item, uint32_t* cursor, int32_t first, int32_t last, uint32_t* items);
};

// Four columns to an SSE2 step: the x86-64 baseline.
extern const ListKernels kSse2ListKernels;
// Sixteen columns to an AVX-512 step, the row's ends under a mask.
extern const ListKernels kAvx512ListKernels;

// The widest form this processor and operating system run.
const ListKernels& SelectedListKernels();

}  // namespace footprint::runtime
