// The AVX-512 forms of the list kernels: sixteen columns to a step, the row's ends under a
// mask. Compiled with -mavx512f on this file alone, and called only when the processor runs it.
#include "runtime/list_kernels.h"

// GCC's AVX-512 header leaves a placeholder vector uninitialized on purpose in some intrinsics.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <algorithm>

namespace footprint::runtime {

namespace {

// The columns from `col` to `last`, at most sixteen, as a lane mask.
__mmask16 Lanes(int32_t col, int32_t last) {
  const int32_t n = std::min(16, last - col + 1);
  return static_cast<__mmask16>((1u << n) - 1);
}

// Running sum within the sixteen lanes: lane i gets lanes 0 to i.
__m512i RunningSum(__m512i v) {
  const __m512i zero = _mm512_setzero_si512();
  v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 15));  // lanes shifted up by one
  v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 14));
  v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 12));
  return _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 8));
}

uint32_t RowOffsetsAvx512(uint32_t* row, uint32_t* offsets, int32_t first, int32_t last,
                          uint32_t offset) {
  const __m512i top = _mm512_set1_epi32(15);
  __m512i countCarry = _mm512_setzero_si512();
  __m512i offsetCarry = _mm512_set1_epi32(static_cast<int>(offset));
  for (int32_t col = first; col <= last; col += 16) {
    const __mmask16 lanes = Lanes(col, last);
    // count[c] = count[c - 1] + row[c]; lanes past `last` are zero, so that the last lane of
    // the running sum below is the sum up to `last`.
    const __m512i count = _mm512_maskz_add_epi32(
        lanes, RunningSum(_mm512_maskz_loadu_epi32(lanes, row + col)), countCarry);
    // offset[c] = offset[c - 1] + count[c - 1], from the running sum of the counts
    const __m512i sum = RunningSum(count);
    const __m512i at = _mm512_add_epi32(offsetCarry, _mm512_sub_epi32(sum, count));
    _mm512_mask_storeu_epi32(row + col, lanes, at);
    _mm512_mask_storeu_epi32(offsets + col, lanes, at);
    countCarry = _mm512_permutexvar_epi32(top, count);
    offsetCarry = _mm512_add_epi32(offsetCarry, _mm512_permutexvar_epi32(top, sum));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(offsetCarry)));
}

// Sixteen tiles to one scatter of the item through their cursors, which are distinct (each
// points into its own tile's list).
void PlaceItemAvx512(uint32_t item, uint32_t* cursor, int32_t first, int32_t last,
                     uint32_t* items) {
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i value = _mm512_set1_epi32(static_cast<int>(item));
  for (int32_t col = first; col <= last; col += 16) {
    const __mmask16 lanes = Lanes(col, last);
    const __m512i at = _mm512_maskz_loadu_epi32(lanes, cursor + col);
    _mm512_mask_i32scatter_epi32(items, lanes, at, value, 4);
    _mm512_mask_storeu_epi32(cursor + col, lanes, _mm512_add_epi32(at, one));
  }
}

}  // namespace

const ListKernels kAvx512ListKernels = {RowOffsetsAvx512, PlaceItemAvx512};

}  // namespace footprint::runtime
