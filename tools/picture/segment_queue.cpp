#include "tools/picture/segment_queue.h"

#include <immintrin.h>

#include <algorithm>

#include "core/instruction_set.h"

namespace footprint::tools {

namespace {

// Narrows [t0, t1] to where f, going from fa at t = 0 to fb at t = 1, is not negative; false
// when it is negative at both ends.
bool KeepSide(double fa, double fb, double& t0, double& t1) {
  if (fa < 0 && fb < 0) return false;
  if (fa < 0) t0 = std::max(t0, fa / (fa - fb));
  if (fb < 0) t1 = std::min(t1, fa / (fa - fb));
  return true;
}

}  // namespace

void SegmentQueue::Project(int k) {
  const ViewToCanvas& map = map_;
  double t0 = 0.0, t1 = 1.0;
  const double da = -az_[k], db = -bz_[k];  // depths
  // Keep depth - near >= 0 and -(depth - far) >= 0 along the segment.
  if (!KeepSide(da - map.nearPlane, db - map.nearPlane, t0, t1) ||
      !KeepSide(-(da - map.farPlane), -(db - map.farPlane), t0, t1) || !(t0 <= t1)) {
    return;
  }
  // Both ends at once, the start in lane 0 and the end in lane 1: a + (b - a) t, then through
  // the view plane (p.x / -p.z, p.y / -p.z) to viewport coordinates, which run 0..1 over the
  // screen from the left and from the bottom, and onto the canvas.
  const __m128d t = _mm_setr_pd(t0, t1);
  auto along = [&](double from, double to) {
    return _mm_add_pd(_mm_set1_pd(from), _mm_mul_pd(_mm_set1_pd(to - from), t));
  };
  __m128d px = along(ax_[k], bx_[k]), py = along(ay_[k], by_[k]);
  if (map.perspective) {
    // -p.z, negated exactly by flipping the sign bit.
    const __m128d depth = _mm_xor_pd(along(az_[k], bz_[k]), _mm_set1_pd(-0.0));
    px = _mm_div_pd(px, depth);
    py = _mm_div_pd(py, depth);
  }
  // x = left + (u sx + ox) width, y = top + (1 - (v sy + oy)) height.
  const __m128d x = _mm_add_pd(
      _mm_set1_pd(map.left),
      _mm_mul_pd(_mm_add_pd(_mm_mul_pd(px, _mm_set1_pd(map.scaleX)), _mm_set1_pd(map.offsetX)),
                 _mm_set1_pd(map.width)));
  const __m128d y = _mm_add_pd(
      _mm_set1_pd(map.top),
      _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_add_pd(_mm_mul_pd(py, _mm_set1_pd(map.scaleY)),
                                                         _mm_set1_pd(map.offsetY))),
                 _mm_set1_pd(map.height)));
  // v - v is 0 exactly for a finite v, NaN for an infinite or NaN one.
  const __m128d zero = _mm_setzero_pd();
  const __m128d finite =
      _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(x, x), zero), _mm_cmpeq_pd(_mm_sub_pd(y, y), zero));
  if (_mm_movemask_pd(finite) != 3) return;
  lines_.Add(_mm_cvtsd_f64(x), _mm_cvtsd_f64(y), _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)),
             _mm_cvtsd_f64(_mm_unpackhi_pd(y, y)), *ink_[k]);
}

void SegmentQueue::ProjectFourSse2(SegmentQueue& queue, int k) {
  for (int lane = 0; lane < 4; ++lane) queue.Project(k + lane);
}

// Project, then ClipLine, for four segments at once, in the order and with the operations they
// use one at a time, for the case they take most: no depth limit cuts the segment (t0 = 0,
// t1 = 1) and both ends land finite and within the panel (no edge cuts the line). A segment
// that is not such is handed to Project. Compiled for AVX2 by its attribute alone, so that no
// inline function it calls carries an AVX2 instruction to a processor without it.
__attribute__((target("avx2"))) void SegmentQueue::ProjectFourAvx2(SegmentQueue& queue, int k) {
  const ViewToCanvas& map = queue.map_;
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d ax = _mm256_load_pd(queue.ax_ + k), ay = _mm256_load_pd(queue.ay_ + k);
  const __m256d az = _mm256_load_pd(queue.az_ + k), bx = _mm256_load_pd(queue.bx_ + k);
  const __m256d by = _mm256_load_pd(queue.by_ + k), bz = _mm256_load_pd(queue.bz_ + k);
  // Depths, and !(f < 0) for the four sides f of the two limits (true for NaN, as there).
  const __m256d da = _mm256_xor_pd(az, sign), db = _mm256_xor_pd(bz, sign);
  const __m256d nearPlane = _mm256_set1_pd(map.nearPlane), farPlane = _mm256_set1_pd(map.farPlane);
  __m256d keep = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(da, nearPlane), zero, _CMP_NLT_UQ),
                               _mm256_cmp_pd(_mm256_sub_pd(db, nearPlane), zero, _CMP_NLT_UQ));
  keep = _mm256_and_pd(
      keep, _mm256_cmp_pd(_mm256_xor_pd(_mm256_sub_pd(da, farPlane), sign), zero, _CMP_NLT_UQ));
  keep = _mm256_and_pd(
      keep, _mm256_cmp_pd(_mm256_xor_pd(_mm256_sub_pd(db, farPlane), sign), zero, _CMP_NLT_UQ));
  // a + (b - a) t at t = 0 and t = 1, and onto the canvas as Project does.
  const __m256d ex = _mm256_sub_pd(bx, ax), ey = _mm256_sub_pd(by, ay), ez = _mm256_sub_pd(bz, az);
  __m256d x[2], y[2];
  for (int end = 0; end < 2; ++end) {
    const __m256d t = end == 0 ? zero : one;
    __m256d px = _mm256_add_pd(ax, _mm256_mul_pd(ex, t));
    __m256d py = _mm256_add_pd(ay, _mm256_mul_pd(ey, t));
    if (map.perspective) {
      const __m256d depth = _mm256_xor_pd(_mm256_add_pd(az, _mm256_mul_pd(ez, t)), sign);
      px = _mm256_div_pd(px, depth);
      py = _mm256_div_pd(py, depth);
    }
    x[end] =
        _mm256_add_pd(_mm256_set1_pd(map.left),
                      _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(px, _mm256_set1_pd(map.scaleX)),
                                                  _mm256_set1_pd(map.offsetX)),
                                    _mm256_set1_pd(map.width)));
    y[end] = _mm256_add_pd(
        _mm256_set1_pd(map.top),
        _mm256_mul_pd(
            _mm256_sub_pd(one, _mm256_add_pd(_mm256_mul_pd(py, _mm256_set1_pd(map.scaleY)),
                                             _mm256_set1_pd(map.offsetY))),
            _mm256_set1_pd(map.height)));
  }
  // Both ends within the rectangle (which also makes them finite): ClipLine keeps t0 = 0 and
  // t1 = 1.
  const double* bounds = queue.lines_.bounds();
  const __m256d left = _mm256_set1_pd(bounds[0]), top = _mm256_set1_pd(bounds[1]);
  const __m256d right = _mm256_set1_pd(bounds[2]), bottom = _mm256_set1_pd(bounds[3]);
  for (int end = 0; end < 2; ++end) {
    keep = _mm256_and_pd(keep, _mm256_and_pd(_mm256_cmp_pd(x[end], left, _CMP_GE_OQ),
                                             _mm256_cmp_pd(x[end], right, _CMP_LE_OQ)));
    keep = _mm256_and_pd(keep, _mm256_and_pd(_mm256_cmp_pd(y[end], top, _CMP_GE_OQ),
                                             _mm256_cmp_pd(y[end], bottom, _CMP_LE_OQ)));
  }
  const int kept = _mm256_movemask_pd(keep);
  if (kept == 0) {
    for (int lane = 0; lane < 4; ++lane) queue.Project(k + lane);
    return;
  }
  // ClipLine's line: a = p0 + 0 d, b = p0 + 1 d, e = b - a, steps = ceil(max(|ex|, |ey|)), and
  // the rows of its first and last samples.
  const __m256d dx = _mm256_sub_pd(x[1], x[0]), dy = _mm256_sub_pd(y[1], y[0]);
  const __m256d lineAx = _mm256_add_pd(x[0], _mm256_mul_pd(zero, dx));
  const __m256d lineAy = _mm256_add_pd(y[0], _mm256_mul_pd(zero, dy));
  const __m256d lineEx = _mm256_sub_pd(_mm256_add_pd(x[0], _mm256_mul_pd(one, dx)), lineAx);
  const __m256d lineEy = _mm256_sub_pd(_mm256_add_pd(y[0], _mm256_mul_pd(one, dy)), lineAy);
  // std::max(p, q) is q where p < q, else p; the two differ only in which of two equal values
  // they return.
  const __m256d longer =
      _mm256_max_pd(_mm256_andnot_pd(sign, lineEx), _mm256_andnot_pd(sign, lineEy));
  const __m256d steps = _mm256_ceil_pd(longer);
  const __m256d divisor = _mm256_blendv_pd(steps, one, _mm256_cmp_pd(steps, zero, _CMP_EQ_OQ));
  const __m128i rowA = _mm256_cvttpd_epi32(_mm256_floor_pd(lineAy));
  const __m128i rowB =
      _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(lineAy, _mm256_mul_pd(one, lineEy))));
  alignas(32) double outAx[4], outAy[4], outEx[4], outEy[4], outDivisor[4];
  alignas(16) int outSteps[4], outFirst[4], outLast[4];
  _mm256_store_pd(outAx, lineAx);
  _mm256_store_pd(outAy, lineAy);
  _mm256_store_pd(outEx, lineEx);
  _mm256_store_pd(outEy, lineEy);
  _mm256_store_pd(outDivisor, divisor);
  _mm_store_si128(reinterpret_cast<__m128i*>(outSteps), _mm256_cvttpd_epi32(steps));
  _mm_store_si128(reinterpret_cast<__m128i*>(outFirst), _mm_min_epi32(rowA, rowB));
  _mm_store_si128(reinterpret_cast<__m128i*>(outLast), _mm_max_epi32(rowA, rowB));
  for (int lane = 0; lane < 4; ++lane) {
    if ((kept >> lane & 1) == 0) {
      queue.Project(k + lane);
      continue;
    }
    ClippedLine line;
    line.ax = outAx[lane];
    line.ay = outAy[lane];
    line.ex = outEx[lane];
    line.ey = outEy[lane];
    line.divisor = outDivisor[lane];
    line.steps = outSteps[lane];
    line.rowFirst = outFirst[lane];
    line.rowLast = outLast[lane];
    line.ink = queue.ink_[k + lane];
    queue.lines_.AddClipped(line);
  }
}

void SegmentQueue::Flush() {
  // AVX-512 processors take the AVX2 form.
  static constexpr LaneKernel<void(SegmentQueue&, int)> kProjectFour{
      &ProjectFourSse2, &ProjectFourAvx2, &ProjectFourAvx2};
  int k = 0;
  while (k + 4 <= queued_ && RunLaneKernel(kProjectFour, *this, k)) k += 4;
  for (; k < queued_; ++k) Project(k);
  queued_ = 0;
}

}  // namespace footprint::tools
