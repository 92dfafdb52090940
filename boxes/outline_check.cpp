#include "boxes/outline_check.h"

#include <cmath>

namespace footprint {
namespace {

bool IsFinite(float2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// (b - a) x (c - a): positive when c lies to the left of the line from a to b.
double Turn(float2 a, float2 b, float2 c) {
  const double bx = double{b.x} - a.x, by = double{b.y} - a.y;
  const double cx = double{c.x} - a.x, cy = double{c.y} - a.y;
  return bx * cy - by * cx;
}

bool Before(float2 a, float2 b) {
  return a.x < b.x || (a.x == b.x && a.y < b.y);
}

}  // namespace

bool OutlineLeavesPointOut(const float2* points, int32_t count, const float2* hull,
                           int32_t hullCount) {
  for (int32_t i = 0; i < hullCount; ++i) {
    const float2 a = hull[i];
    const float2 b = hull[i + 1 < hullCount ? i + 1 : 0];
    const double ex = double{b.x} - a.x, ey = double{b.y} - a.y;
    // c > 1e-5 |e| |k| compared squared, so the scan needs no square root. A NaN anywhere makes
    // the comparisons false, and an infinite point or edge an infinite or NaN bound: both drop
    // out. Floats cannot overflow these products in double precision.
    const double bound = 1e-10 * (ex * ex + ey * ey);
    for (int32_t m = 0; m < count; ++m) {
      const double kx = double{points[m].x} - a.x, ky = double{points[m].y} - a.y;
      const double c = ex * ky - ey * kx;
      if (c > 0.0 && c * c > bound * (kx * kx + ky * ky)) return true;
    }
  }
  return false;
}

// Andrew's monotone chain: sort by x (then y), build the upper chain left to right and the lower
// chain right to left, each keeping only right turns, which is the clockwise order.
int32_t ConvexOutline(const float2* points, int32_t count, float2* hull) {
  float2 sorted[32];
  int32_t n = 0;
  for (int32_t m = 0; m < count && n < 32; ++m) {
    if (!IsFinite(points[m])) continue;
    int32_t k = n++;
    for (; k > 0 && Before(points[m], sorted[k - 1]); --k) sorted[k] = sorted[k - 1];
    sorted[k] = points[m];
  }
  if (n <= 1) {
    if (n == 1) hull[0] = sorted[0];
    return n;
  }

  // The chains end on the first point again, one more than the outline holds.
  float2 chain[33];
  int32_t h = 0;
  for (int32_t m = 0; m < n; ++m) {  // upper chain
    while (h >= 2 && Turn(chain[h - 2], chain[h - 1], sorted[m]) >= 0.0) --h;
    chain[h++] = sorted[m];
  }
  const int32_t upper = h + 1;
  for (int32_t m = n - 2; m >= 0; --m) {  // lower chain
    while (h >= upper && Turn(chain[h - 2], chain[h - 1], sorted[m]) >= 0.0) --h;
    chain[h++] = sorted[m];
  }
  --h;
  for (int32_t m = 0; m < h; ++m) hull[m] = chain[m];
  return h;
}

}  // namespace footprint
