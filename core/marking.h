// The primitives through which every footprint routine writes its answer.
//
//   view-plane point --MarkPoint--> row range + that row's column span
//   row line k (y = RowLineY(k)) --routine's crossing step--> MarkColumn --> lineSpan
//   lineSpan --WidenLineRows--> rows k - 1 and k
//
// A routine marks the single points of its outline, clamps the row range, walks the row lines
// between the marked rows with its own crossing step, and writes the row range into element 0.
// All inputs are view-plane coordinates: the callers have already divided by depth where the
// projection asks for it.
//
// Every product and sum below is rounded on its own and in the order written (the build forbids
// contraction into fused multiply-adds); that order decides on which side of a cell boundary a
// point falls, so it is part of the result.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

inline RowSpan* SpanBlock(const FootprintJob& job) {
  return static_cast<RowSpan*>(job.spans.buffer) + job.spanBase;
}

inline void WidenSpan(RowSpan& span, int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  if (v < span.first) span.first = v;
  if (v > span.last) span.last = v;
}

inline void WidenSpan(RowSpan& span, RowSpan by) {
  if (by.first < span.first) span.first = by.first;
  if (by.last > span.last) span.last = by.last;
}

// floor(g) clamped to [-1, limit] as an integer. Clamping before flooring gives the same value
// (floor is monotonic and the bounds are integers) and keeps the conversion defined for every
// input, infinities included. The caller has already dropped NaN.
inline int32_t ClampedCell(float g, int32_t limit) {
  const float upper = static_cast<float>(limit);
  float c = g < upper ? g : upper;
  c = c > -1.0f ? c : -1.0f;
  int32_t cell = static_cast<int32_t>(c);  // truncates toward zero
  if (static_cast<float>(cell) > c) cell -= 1;
  return cell;
}

// What both forms of MarkPoint do with a cell once it is known: widens the row range by the row
// clamped to the grid and, when the point lies within the grid's rows, widens that row's span by
// its column, which may be -1 or columns for points beyond the left or right edge.
inline void MarkCell(FootprintJob& job, int32_t col, int32_t row) {
  const int32_t rows = job.gridSize.y;
  int32_t r = row < rows - 1 ? row : rows - 1;
  r = r > 0 ? r : 0;
  if (r < job.rowMin) job.rowMin = static_cast<int16_t>(r);
  if (r > job.rowMax) job.rowMax = static_cast<int16_t>(r);

  if (row >= 0 && row < rows) WidenSpan(SpanBlock(job)[1 + row], col);
}

// Maps a view-plane point to its cell and marks it, one coordinate at a time. A NaN coordinate
// marks nothing. MarkPoint below is the same mapping with x and y side by side in one register;
// this form states it plainly and is what the tests hold the vector form to.
inline void MarkPointScalar(FootprintJob& job, float px, float py) {
  const float4 so = job.viewScaleOffset[job.viewIndex];
  const float gx = job.gridScale.x * ((px * so.x) + so.z);
  const float gy = job.gridScale.y * ((py * so.y) + so.w);
  if (gx != gx || gy != gy) return;
  MarkCell(job, ClampedCell(gx, job.gridSize.x), ClampedCell(gy, job.gridSize.y));
}

// MarkPointScalar with x in lane 0 and y in lane 1. Each SSE operation below rounds each lane
// exactly as the scalar operation written above it, and the compare, min and max instructions
// treat a NaN the same way the scalar conditionals do (minps/maxps return their second operand
// unless the first is strictly less/greater). Lanes 2 and 3 carry don't-care values that no
// result reads.
inline void MarkPoint(FootprintJob& job, float px, float py) {
  const float4& so = job.viewScaleOffset[job.viewIndex];
  const __m128 scaleOffset = _mm_loadu_ps(&so.x);  // (sx, sy, ox, oy)
  const __m128 point = _mm_unpacklo_ps(_mm_set_ss(px), _mm_set_ss(py));
  const __m128 gridScale =
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&job.gridScale)));
  // gx = gsx * ((px * sx) + ox); gy = gsy * ((py * sy) + oy)
  const __m128 g = _mm_mul_ps(gridScale, _mm_add_ps(_mm_mul_ps(point, scaleOffset),
                                                    _mm_movehl_ps(scaleOffset, scaleOffset)));
  // if (gx != gx || gy != gy) return;
  if ((_mm_movemask_ps(_mm_cmpunord_ps(g, g)) & 3) != 0) return;

  // upper = (float)columns, (float)rows
  const __m128 upper =
      _mm_cvtepi32_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&job.gridSize)));
  // c = g < upper ? g : upper
  __m128 c = _mm_min_ps(g, upper);
  // c = c > -1 ? c : -1
  c = _mm_max_ps(c, _mm_set1_ps(-1.0f));
  // cell = (int32_t)c, truncating; defined, since c lies in [-1, upper]
  __m128i cell = _mm_cvttps_epi32(c);
  // if ((float)cell > c) cell -= 1;  (the compare's all-ones lane is -1)
  cell = _mm_add_epi32(cell, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(cell), c)));

  MarkCell(job, _mm_cvtsi128_si32(cell), _mm_cvtsi128_si32(_mm_shuffle_epi32(cell, 1)));
}

// MarkPoint for four points at once, their x in `px` and their y in `py`, where `marked` has the
// lane set (all ones): each lane maps its point exactly as MarkPoint does, lane by lane in the
// same operations, and the cells are then marked in lane order.
inline void MarkPoints4(FootprintJob& job, __m128 px, __m128 py, __m128i marked) {
  const float4& so = job.viewScaleOffset[job.viewIndex];
  // gx = gsx * ((px * sx) + ox); gy = gsy * ((py * sy) + oy)
  const __m128 gx = _mm_mul_ps(_mm_set1_ps(job.gridScale.x),
                               _mm_add_ps(_mm_mul_ps(px, _mm_set1_ps(so.x)), _mm_set1_ps(so.z)));
  const __m128 gy = _mm_mul_ps(_mm_set1_ps(job.gridScale.y),
                               _mm_add_ps(_mm_mul_ps(py, _mm_set1_ps(so.y)), _mm_set1_ps(so.w)));
  // A NaN coordinate marks nothing.
  const int32_t keep =
      _mm_movemask_ps(_mm_andnot_ps(_mm_cmpunord_ps(gx, gy), _mm_castsi128_ps(marked)));
  if (keep == 0) return;

  // c = g < upper ? g : upper; c = c > -1 ? c : -1; cell = (int32_t)c, minus 1 where that
  // rounded up
  const auto cells = [](__m128 g, int32_t limit) {
    __m128 c = _mm_min_ps(g, _mm_set1_ps(static_cast<float>(limit)));
    c = _mm_max_ps(c, _mm_set1_ps(-1.0f));
    const __m128i cell = _mm_cvttps_epi32(c);
    return _mm_add_epi32(cell, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(cell), c)));
  };
  alignas(16) int32_t cols[4];
  alignas(16) int32_t rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(cols), cells(gx, job.gridSize.x));
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), cells(gy, job.gridSize.y));
  for (int32_t n = 0; n < 4; ++n) {
    if ((keep >> n) & 1) MarkCell(job, cols[n], rows[n]);
  }
}

// Widens a row line's running span by the column of a crossing at view-plane x.
inline void MarkColumn(const FootprintJob& job, float x, RowSpan& lineSpan) {
  const float4 so = job.viewScaleOffset[job.viewIndex];
  const float gx = job.gridScale.x * ((x * so.x) + so.z);
  if (gx != gx) return;
  WidenSpan(lineSpan, ClampedCell(gx, job.gridSize.x));
}

// View-plane y of row line k, the lower boundary of row k.
inline float RowLineY(const FootprintJob& job, int32_t k) {
  const int32_t v = job.viewIndex;
  const float extent = job.viewTop[v] - job.viewBottom[v];
  return ((static_cast<float>(k) * job.rowStep) * extent) + job.viewBottom[v];
}

// Line k separates row k - 1 from row k, so whatever crosses it touches both.
inline void WidenLineRows(FootprintJob& job, int32_t k, RowSpan lineSpan) {
  RowSpan* block = SpanBlock(job);
  if (k < job.gridSize.y) WidenSpan(block[1 + k], lineSpan);
  if (k > 0) WidenSpan(block[k], lineSpan);
}

inline void ClampRowRange(FootprintJob& job) {
  if (!(job.rowMin > 0)) job.rowMin = 0;
  if (!(job.rowMax <= job.gridSize.y - 1)) job.rowMax = static_cast<int16_t>(job.gridSize.y - 1);
}

// Walks the row lines from the lower line of the lowest marked row to the upper line of the
// highest. The counter is a full int: on a grid of 32767 rows the last line is 32767, and an
// int16 counter would wrap there and never stop.
//
// `step(y, lineSpan)` calls MarkColumn for every crossing of the item's outline with the line.
template <typename Step>
inline void ScanRowLines(FootprintJob& job, Step&& step) {
  const int32_t first = job.rowMin;
  const int32_t last = job.rowMax + 1;
  for (int32_t k = first; k <= last; ++k) {
    const float y = RowLineY(job, k);
    RowSpan lineSpan = kEmptySpan;
    step(y, lineSpan);
    WidenLineRows(job, k, lineSpan);
  }
}

// Marks every cell of the grid and the columns beyond both sides in every row: the answer for an
// item whose outline cannot be traced but is known to reach everywhere it could.
inline void MarkEveryCell(FootprintJob& job) {
  const int32_t rows = job.gridSize.y;
  job.rowMin = 0;
  job.rowMax = static_cast<int16_t>(rows - 1);
  RowSpan* block = SpanBlock(job);
  for (int32_t row = 0; row < rows; ++row) {
    WidenSpan(block[1 + row], -1);
    WidenSpan(block[1 + row], job.gridSize.x);
  }
}

inline void WriteRowRange(FootprintJob& job) {
  SpanBlock(job)[0] = RowSpan{job.rowMin, job.rowMax};
}

}  // namespace footprint
