// The lateral-surface test of both cone kernels, several points at a time (see core/lanes.h: a
// kernel source includes this after core/lanes.h, and everything here has internal linkage).
//
// OnLateralSurface(light, cone, x), as perspective_cone_outline.cpp and
// orthographic_cone_outline.cpp write it (their operands of a product or a sum stand in either
// order, which changes no bit of an IEEE result, and the result only reaches comparisons):
//   v = x - c; length = sqrt((v.x^2 + v.y^2) + v.z^2); k = (a.x v.x + a.y v.y) + a.z v.z;
//   lower = (length cos h) - (sin h ((length 0.0001) + tolerance)); lower <= k && k <= l
// with l the distance from the apex to the base plane along the axis.
#pragma once

#include "core/lanes.h"

namespace footprint {
namespace {

struct LateralTest {
  Floats cx, cy, ax, ay, az, cosHalfAngle, sinHalfAngle, tolerance, baseDistance;
};

// x and y of the points, and their v.z, which is the same for every point of one plane.
inline Ints OnLateralSurface(const LateralTest& t, Floats x, Floats y, Floats vz) {
  const Floats vx = x - t.cx;
  const Floats vy = y - t.cy;
  const Floats length = Sqrt(((vx * vx) + (vy * vy)) + (vz * vz));
  const Floats k = ((t.ax * vx) + (t.ay * vy)) + (t.az * vz);
  const Floats lower =
      (length * t.cosHalfAngle) - (t.sinHalfAngle * ((length * Splat(0.0001f)) + t.tolerance));
  return (lower <= k) & (k <= t.baseDistance);
}

}  // namespace
}  // namespace footprint
