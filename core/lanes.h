// Row lines evaluated several at a time: the vocabulary of the lane kernels.
//
//   lines k0 .. k0 + kLanes - 1 --RowLineY in lanes--> y per lane
//   y --the routine's crossing step, every lane the same operations--> columns + "taken" masks
//   columns --WidenLineSpans--> one lineSpan per lane --WidenRowsOfLines--> rows k - 1 and k
//
// A kernel source includes this header and is compiled once per instruction set: plain SSE2
// (4 lanes), with -mavx2 (8 lanes) and with -mavx512f (16 lanes), each copy in its own namespace
// (FOOTPRINT_LANE_NAMESPACE). Everything here has internal linkage, so no function compiled for
// a wider instruction set can stand in for a baseline one at link time; for the same reason a
// kernel includes no header with inline functions of external linkage (the scalar marking
// primitives among them) and spells out what it needs here.
//
// Each lane performs the scalar form's IEEE single-precision operations in the scalar form's
// order: +, -, * and / on these vector types round each lane exactly as the scalar operator
// does, and the square root is the correctly rounded sqrtps. Comparisons are the ordered
// comparisons of the scalar code (false when either side is NaN), and every minimum or maximum
// is written as the scalar conditional it replaces, "a < b ? a : b", so a NaN goes the same way
// in both. The build forbids contraction into fused multiply-adds (-ffp-contract=off), which
// AVX-512 would otherwise offer.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "footprint/footprint.h"

#if defined(__AVX512F__)
#define FOOTPRINT_LANES 16
#elif defined(__AVX2__)
#define FOOTPRINT_LANES 8
#else
#define FOOTPRINT_LANES 4
#endif

namespace footprint {
namespace {

constexpr int32_t kLanes = FOOTPRINT_LANES;

typedef float Floats __attribute__((vector_size(kLanes * 4)));
// Integer lanes; the comparisons of Floats give these, all ones where true.
typedef int32_t Ints __attribute__((vector_size(kLanes * 4)));

inline Floats Splat(float v) {
  Floats r;
  for (int32_t i = 0; i < kLanes; ++i) r[i] = v;
  return r;
}

inline Ints SplatInt(int32_t v) {
  Ints r;
  for (int32_t i = 0; i < kLanes; ++i) r[i] = v;
  return r;
}

// 0, 1, 2, ...
inline Ints LaneIndex() {
  Ints r;
  for (int32_t i = 0; i < kLanes; ++i) r[i] = i;
  return r;
}

// InDepthRange(job, z): nearPlane <= z && z <= farPlane, in every lane; a NaN depth is never in
// range.
inline Ints InDepthRange(Floats nearPlane, Floats farPlane, Floats z) {
  return (nearPlane <= z) & (z <= farPlane);
}

inline Floats Sqrt(Floats v) {
#if FOOTPRINT_LANES == 16
  // The masked form with every lane selected: the plain one starts from an undefined register,
  // which GCC 12 reports as used uninitialized.
  return _mm512_mask_sqrt_ps(v, static_cast<__mmask16>(0xffff), v);
#elif FOOTPRINT_LANES == 8
  return _mm256_sqrt_ps(v);
#else
  return _mm_sqrt_ps(v);
#endif
}

inline Floats ToFloats(Ints v) {
  return __builtin_convertvector(v, Floats);
}

// Lane by lane: taken ? a : b.
inline Floats Select(Ints taken, Floats a, Floats b) {
  return taken ? a : b;
}
inline Ints SelectInt(Ints taken, Ints a, Ints b) {
  return taken ? a : b;
}

// StableRoots in lanes: sigma = sqrt((qb qb) - (qa qc)), negated where qb < 0; q = -(qb + sigma);
// the roots q / qa, then qc / q.
inline void StableRootsInLanes(Floats qa, Floats qb, Floats qc, Floats roots[2]) {
  Floats sigma = Sqrt((qb * qb) - (qa * qc));
  sigma = Select(qb < Splat(0.0f), -sigma, sigma);
  const Floats q = -(qb + sigma);
  roots[0] = q / qa;
  roots[1] = qc / q;
}

// The view's mapping of view-plane x to grid columns, read once per item.
struct ColumnMapping {
  Floats scale;      // sx
  Floats offset;     // ox
  Floats gridScale;  // gsx
  Floats upper;      // (float)columns
};

inline ColumnMapping ColumnMappingOf(const FootprintJob& job) {
  const float4 so = job.viewScaleOffset[job.viewIndex];
  return {Splat(so.x), Splat(so.z), Splat(job.gridScale.x),
          Splat(static_cast<float>(job.gridSize.x))};
}

// The running lineSpan of each lane's row line.
struct LineSpans {
  Ints first = SplatInt(kEmptyFirst);
  Ints last = SplatInt(kEmptyLast);
};

// MarkColumn in lanes, for the lanes where `taken` is set:
//   gx = gsx ((x sx) + ox); a NaN gx marks nothing;
//   c = gx < columns ? gx : columns; c = c > -1 ? c : -1; cell = floor(c) as an integer;
//   lineSpan widened by cell.
// The clamp turns a NaN into the bound, so the conversion never sees one (nor an infinity).
inline void MarkColumns(const ColumnMapping& m, Floats x, Ints taken, LineSpans& spans) {
  const Floats gx = m.gridScale * ((x * m.scale) + m.offset);
  taken &= gx == gx;
  Floats c = gx < m.upper ? gx : m.upper;
  c = c > Splat(-1.0f) ? c : Splat(-1.0f);
  Ints cell = __builtin_convertvector(c, Ints);  // truncates toward zero
  cell += ToFloats(cell) > c;                    // all ones (-1) where truncation rounded up
  spans.first = SelectInt(taken & (cell < spans.first), cell, spans.first);
  spans.last = SelectInt(taken & (cell > spans.last), cell, spans.last);
}

// Lane n + 1 of `v` in lane n, and `fill` in the last lane.
inline Ints NextLane(Ints v, Ints fill) {
#if FOOTPRINT_LANES == 16
  return __builtin_shufflevector(v, fill, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
#elif FOOTPRINT_LANES == 8
  return __builtin_shufflevector(v, fill, 1, 2, 3, 4, 5, 6, 7, 8);
#else
  return __builtin_shufflevector(v, fill, 1, 2, 3, 4);
#endif
}

// Line k separates row k - 1 from row k: each of the first `count` lanes (lines k0, k0 + 1, ...)
// widens both rows as WidenLineRows does. Row k0 + n takes lines k0 + n and k0 + n + 1, so the
// lanes and the lanes moved down by one widen rows k0 .. k0 + count - 1 together; row k0 - 1
// takes line k0 alone (line k0 - 1 widened it in the block before). Every widening is a minimum
// of the firsts and a maximum of the lasts, so the order does not matter, and an empty lineSpan
// (kEmptyFirst, kEmptyLast) changes nothing, as the scalar form's skip of it does.
inline void WidenRowsOfLines(FootprintJob& job, int32_t k0, int32_t count, const LineSpans& spans) {
  RowSpan* block = static_cast<RowSpan*>(job.spans.buffer) + job.spanBase;
  const int32_t rows = job.gridSize.y;
  const Ints emptyFirst = SplatInt(kEmptyFirst);
  const Ints emptyLast = SplatInt(kEmptyLast);
  const Ints inBlock = LaneIndex() < SplatInt(count);
  const Ints first = SelectInt(inBlock, spans.first, emptyFirst);
  const Ints last = SelectInt(inBlock, spans.last, emptyLast);

  if (k0 > 0) {
    RowSpan& row = block[k0];
    if (first[0] < row.first) row.first = static_cast<int16_t>(first[0]);
    if (last[0] > row.last) row.last = static_cast<int16_t>(last[0]);
  }

  const int32_t n = count < rows - k0 ? count : rows - k0;
  if (n <= 0) return;
  const Ints nextFirst = NextLane(first, emptyFirst);
  const Ints nextLast = NextLane(last, emptyLast);
  const Ints lineFirst = nextFirst < first ? nextFirst : first;
  const Ints lineLast = nextLast > last ? nextLast : last;

  // Rows k0 .. k0 + n - 1 as words: first in the low half, last in the high half.
  // A block that ends before its last lane reads and writes its n rows through a lane mask
  // (AVX2, AVX-512), which leaves the memory past them untouched; SSE2 has no such moves and
  // copies them one by one.
  RowSpan* row = block + 1 + k0;
  Ints words = SplatInt(static_cast<int32_t>(kEmptySpanWord));
#if FOOTPRINT_LANES == 16
  const __mmask16 rowMask = static_cast<__mmask16>((1u << n) - 1u);
  words = (Ints)_mm512_mask_loadu_epi32((__m512i)words, rowMask, row);
#elif FOOTPRINT_LANES == 8
  const __m256i rowMask = (__m256i)(LaneIndex() < SplatInt(n));
  words = (Ints)_mm256_maskload_epi32(reinterpret_cast<const int*>(row), rowMask);
#else
  if (n == kLanes) {
    __builtin_memcpy(&words, row, sizeof words);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      int32_t word;
      __builtin_memcpy(&word, row + i, sizeof word);
      words[i] = word;
    }
  }
#endif
  Ints rowFirst = (words << 16) >> 16;  // sign-extended
  Ints rowLast = words >> 16;
  rowFirst = lineFirst < rowFirst ? lineFirst : rowFirst;
  rowLast = lineLast > rowLast ? lineLast : rowLast;
  words = (rowLast << 16) | (rowFirst & SplatInt(0xffff));
#if FOOTPRINT_LANES == 16
  _mm512_mask_storeu_epi32(row, rowMask, (__m512i)words);
#elif FOOTPRINT_LANES == 8
  _mm256_maskstore_epi32(reinterpret_cast<int*>(row), rowMask, (__m256i)words);
#else
  if (n == kLanes) {
    __builtin_memcpy(row, &words, sizeof words);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t word = words[i];
      __builtin_memcpy(row + i, &word, sizeof word);
    }
  }
#endif
}

// ScanRowLines with kLanes lines at a time: y = RowLineY(k) in every lane, with the extent
// top - bottom formed first, then `step(y, spans)` and the widening of the lines' rows. Lanes past
// the last line compute values that nothing reads.
template <typename Step>
inline void ScanRowLinesInLanes(FootprintJob& job, Step&& step) {
  const int32_t first = job.rowMin;
  const int32_t last = job.rowMax + 1;
  const int32_t v = job.viewIndex;
  const Floats rowStep = Splat(job.rowStep);
  const Floats extent = Splat(job.viewTop[v] - job.viewBottom[v]);
  const Floats bottom = Splat(job.viewBottom[v]);
  for (int32_t k0 = first; k0 <= last; k0 += kLanes) {
    // ((k rowStep) extent) + bottom; k below 2^24 converts exactly.
    const Floats k = ToFloats(SplatInt(k0) + LaneIndex());
    const Floats y = ((k * rowStep) * extent) + bottom;
    LineSpans spans;
    step(y, spans);
    const int32_t remaining = last - k0 + 1;
    WidenRowsOfLines(job, k0, remaining < kLanes ? remaining : kLanes, spans);
  }
}

}  // namespace
}  // namespace footprint
