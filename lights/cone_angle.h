// How the light routines read a cone's opening angle.
//
// Nearly closed cones: when the cosine of half the angle rounds to exactly 1, the base circle
// collapses onto the axis and the angle test (a unit dot product >= 1) rejects almost every point
// of the axis itself, so the far end of the cone goes unmarked. The largest float below 1 in its
// place makes the cone a sliver of half angle about 0.02 degrees around its axis, wider than any
// cone whose cosine rounds to 1 (a superset of its volume), and is the very value the cosine
// already takes for slightly wider cones. A NaN cosine passes through unchanged: every angle test
// then fails as before.
//
// A nearly closed cone cut by the near or the far plane keeps, in that plane, a section too
// small for the lateral-section quadratics, whose coefficients cancel to rounding noise; the end
// of the lit part of the axis can then go unmarked. The point where the axis crosses each plane
// lies inside the cone (on its axis), so it is marked as well: a conservative stand-in for that
// section. Only cones whose cosine was lowered above take this step.
//
// Cones of (nearly) 180 degrees and wider: as half the angle approaches a right angle the base
// plane passes through the apex and the lateral surface flattens into a plane, and the outline
// construction loses parts of the volume (from 180 degrees on, whole rows). Below a cosine of
// 0.01 (opening angles above about 178.85 degrees) the cone is marked exactly as the sphere of
// its position and range, which contains it. A NaN cosine is not below 0.01 and keeps the cone.
#pragma once

#include <initializer_list>

#include "core/marking.h"
#include "lights/light_math.h"

namespace footprint {

// Largest float below 1 (1 - 2^-24).
inline constexpr float kLargestCosineBelowOne = 0.99999994f;

// cos h for the cone routines: SLEEF's cosine, lowered to the largest float below 1 when it
// rounds to 1.
inline float ConeCosine(float halfAngleRadians) {
  const float c = CosF(halfAngleRadians);
  return c > kLargestCosineBelowOne ? kLargestCosineBelowOne : c;
}

// Whether the cone is nearly closed: its cosine rounded to 1 and was lowered by ConeCosine.
inline bool IsNearlyClosedCone(float cosHalfAngle) {
  return cosHalfAngle == kLargestCosineBelowOne;
}

// Marks the points where the segment from the apex c along the unit axis a to its end at
// `range` crosses the near and the far plane (depth coordinates), divided by their depth under
// a perspective projection. A plane the segment does not cross (or a NaN) marks nothing.
inline void MarkAxisPlaneCrossings(FootprintJob& job, float3 c, float3 a, float range,
                                   bool perspective) {
  const float3 end = c + (a * range);
  for (const float plane : {job.nearPlane, job.farPlane}) {
    if (!((c.z <= plane && plane <= end.z) || (end.z <= plane && plane <= c.z))) continue;
    const float s = (plane - c.z) / (end.z - c.z);
    const float x = c.x + ((end.x - c.x) * s);
    const float y = c.y + ((end.y - c.y) * s);
    if (perspective) {
      MarkPoint(job, x / plane, y / plane);
    } else {
      MarkPoint(job, x, y);
    }
  }
}

// Whether a cone with this cos h is marked as the whole ball of its range instead.
inline bool ConeCoversWholeBall(float cosHalfAngle) {
  return cosHalfAngle < 0.01f;
}

}  // namespace footprint
