// The SSE2 forms of the list kernels, and the choice among the forms.
#include "runtime/list_kernels.h"

#include <emmintrin.h>

namespace footprint::runtime {

namespace {

// Four columns at a time, each step's two running sums (the counts, then the offsets) taken
// within the four lanes by shifting and adding, and carried from one step to the next in every
// lane.
uint32_t RowOffsetsSse2(uint32_t* row, uint32_t* offsets, int32_t first, int32_t last,
                        uint32_t offset) {
  __m128i countCarry = _mm_setzero_si128();
  __m128i offsetCarry = _mm_set1_epi32(static_cast<int>(offset));
  int32_t col = first;
  for (; col + 3 <= last; col += 4) {
    // count[c] = count[c - 1] + row[c]
    __m128i count = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + col));
    count = _mm_add_epi32(count, _mm_slli_si128(count, 4));
    count = _mm_add_epi32(count, _mm_slli_si128(count, 8));
    count = _mm_add_epi32(count, countCarry);
    // offset[c] = offset[c - 1] + count[c - 1], from the running sum of the counts
    __m128i sum = _mm_add_epi32(count, _mm_slli_si128(count, 4));
    sum = _mm_add_epi32(sum, _mm_slli_si128(sum, 8));
    const __m128i at = _mm_add_epi32(offsetCarry, _mm_sub_epi32(sum, count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + col), at);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + col), at);
    countCarry = _mm_shuffle_epi32(count, 0xFF);
    offsetCarry = _mm_add_epi32(offsetCarry, _mm_shuffle_epi32(sum, 0xFF));
  }
  uint32_t count = static_cast<uint32_t>(_mm_cvtsi128_si32(countCarry));
  offset = static_cast<uint32_t>(_mm_cvtsi128_si32(offsetCarry));
  for (; col <= last; ++col) {
    count += row[col];
    row[col] = offset;
    offsets[col] = offset;
    offset += count;
  }
  return offset;
}

// The cursors stepped four at a time: per four tiles one store of cursors rather than four.
void PlaceItemSse2(uint32_t item, uint32_t* cursor, int32_t first, int32_t last, uint32_t* items) {
  const __m128i one = _mm_set1_epi32(1);
  int32_t col = first;
  for (; col + 3 <= last; col += 4) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cursor + col));
    items[cursor[col]] = item;
    items[cursor[col + 1]] = item;
    items[cursor[col + 2]] = item;
    items[cursor[col + 3]] = item;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor + col), _mm_add_epi32(at, one));
  }
  for (; col <= last; ++col) items[cursor[col]++] = item;
}

}  // namespace

const ListKernels kSse2ListKernels = {RowOffsetsSse2, PlaceItemSse2};

const ListKernels& SelectedListKernels() {
  static const ListKernels& selected =
      __builtin_cpu_supports("avx512f") ? kAvx512ListKernels : kSse2ListKernels;
  return selected;
}

}  // namespace footprint::runtime
