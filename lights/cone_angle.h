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
// Cones of (nearly) 180 degrees and wider: as half the angle approaches a right angle the base
// plane passes through the apex and the lateral surface flattens into a plane, and the outline
// construction loses parts of the volume (from 180 degrees on, whole rows). Below a cosine of
// 0.01 (opening angles above about 178.85 degrees) the cone is marked exactly as the sphere of
// its position and range, which contains it. A NaN cosine is not below 0.01 and keeps the cone.
#pragma once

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

// Whether a cone with this cos h is marked as the whole ball of its range instead.
inline bool ConeCoversWholeBall(float cosHalfAngle) {
  return cosHalfAngle < 0.01f;
}

}  // namespace footprint
