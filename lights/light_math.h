// Single-precision helpers of the perspective and orthographic light routines: the cone's half
// angle, its sine and cosine, and the angle test. Like the vector helpers of core/, each fixes
// an operation order.
#pragma once

#include <sleef.h>

#include <cstdint>

#include "core/float_math.h"

namespace footprint {

// Half the cone's opening angle in radians: (degrees x 0.5) x pi/180, rounded step by step.
inline float HalfAngleRadians(float coneAngleDegrees) {
  return (coneAngleDegrees * 0.5f) * 0.0174532924f;
}

// Sine and cosine through SLEEF (3.5 ULP, its own reduction of large arguments), so every
// platform gets the same bits.
inline float SinF(float x) {
  return Sleef_sinf_u35(x);
}
inline float CosF(float x) {
  return Sleef_cosf_u35(x);
}

// Kinds 0 (cone) and 2 (sphere) are the only lights with a footprint; any other bit set means
// the light is skipped.
inline bool IsFootprintLightKind(int32_t kind) {
  return (kind & ~int32_t{kLightSphere}) == 0;
}

// Whether the direction v from a cone's apex lies within its half angle of the unit axis a:
// (v x (1 / |v|)) . a >= cos h. The apex itself (v = 0) and a NaN axis give NaN, which fails.
inline bool PassesAngleTest(float3 v, float3 axis, float cosHalfAngle) {
  return Dot(Normalize(v), axis) >= cosHalfAngle;
}

// The same test for a point X, with v = X - apex.
inline bool WithinConeAngle(float3 x, float3 apex, float3 axis, float cosHalfAngle) {
  return PassesAngleTest(x - apex, axis, cosHalfAngle);
}

}  // namespace footprint
