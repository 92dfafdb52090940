// Small single-precision helpers shared by the perspective and orthographic light routines.
// Each one fixes an operation order; the routines that need another order write it out where
// they use it, so that what is computed can be read off the code.
#pragma once

#include <sleef.h>

#include <cmath>

#include "job/records.h"

namespace footprint {

inline float3 operator+(float3 a, float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float3 operator-(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float3 operator-(float3 a) { return {-a.x, -a.y, -a.z}; }
inline float3 operator*(float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// (a.x b.x + a.y b.y) + a.z b.z
inline float Dot(float3 a, float3 b) { return ((a.x * b.x) + (a.y * b.y)) + (a.z * b.z); }

inline float3 Cross(float3 a, float3 b) {
  return {(a.y * b.z) - (a.z * b.y), (a.z * b.x) - (a.x * b.z), (a.x * b.y) - (a.y * b.x)};
}

// (x.x^2 + x.y^2) + x.z^2
inline float LengthSquared(float3 a) { return ((a.x * a.x) + (a.y * a.y)) + (a.z * a.z); }

// The perspective cone outline sums its lengths and projections depth first:
// v.z^2 + (v.x^2 + v.y^2) and a.z v.z + (a.x v.x + a.y v.y). Grouped so, the two view-plane
// terms are added before the depth term; ((z + x) + y) would round differently.
inline float LengthSquaredDepthFirst(float3 v) { return (v.z * v.z) + ((v.x * v.x) + (v.y * v.y)); }
inline float DotDepthFirst(float3 a, float3 v) { return (a.z * v.z) + ((a.x * v.x) + (a.y * v.y)); }

// a x (1 / |a|): a zero vector gives NaN components, which every later comparison drops.
inline float3 Normalize(float3 a) { return a * (1.0f / std::sqrt(LengthSquared(a))); }

// M x (p, 1) over columns: ((c0 p.x + c1 p.y) + c2 p.z) + c3.
inline float3 TransformPoint(const float4x4& m, float3 p) {
  return {(((m.c0.x * p.x) + (m.c1.x * p.y)) + (m.c2.x * p.z)) + m.c3.x,
          (((m.c0.y * p.x) + (m.c1.y * p.y)) + (m.c2.y * p.z)) + m.c3.y,
          (((m.c0.z * p.x) + (m.c1.z * p.y)) + (m.c2.z * p.z)) + m.c3.z};
}

// M x (d, 0): the translation column enters multiplied by zero, literally, so that a non-finite
// translation turns the direction into NaN exactly as the full product would.
inline float3 TransformDirection(const float4x4& m, float3 d) {
  return {(((m.c0.x * d.x) + (m.c1.x * d.y)) + (m.c2.x * d.z)) + (m.c3.x * 0.0f),
          (((m.c0.y * d.x) + (m.c1.y * d.y)) + (m.c2.y * d.z)) + (m.c3.y * 0.0f),
          (((m.c0.z * d.x) + (m.c1.z * d.y)) + (m.c2.z * d.z)) + (m.c3.z * 0.0f)};
}

// Half the cone's opening angle in radians: (degrees x 0.5) x pi/180, rounded step by step.
inline float HalfAngleRadians(float coneAngleDegrees) {
  return (coneAngleDegrees * 0.5f) * 0.0174532924f;
}

// Sine and cosine through SLEEF (3.5 ULP, its own reduction of large arguments), so every
// platform gets the same bits.
inline float SinF(float x) { return Sleef_sinf_u35(x); }
inline float CosF(float x) { return Sleef_cosf_u35(x); }

// Roots of qa t^2 + 2 qb t + qc = 0 in the form that avoids cancellation:
// sigma = sqrt(qb^2 - qa qc), negated when qb < 0; q = -(qb + sigma); roots q / qa and qc / q.
// A negative discriminant or a zero divisor gives NaN or infinite roots, which callers drop.
struct RootPair {
  float first, second;
};
inline RootPair StableRoots(float qa, float qb, float qc) {
  float sigma = std::sqrt((qb * qb) - (qa * qc));
  if (qb < 0.0f) sigma = -sigma;
  const float q = -(qb + sigma);
  return {q / qa, qc / q};
}

// Kinds 0 (cone) and 2 (sphere) are the only lights with a footprint; any other bit set means
// the light is skipped.
inline bool IsFootprintLightKind(int32_t kind) { return (kind & ~int32_t{kLightSphere}) == 0; }

// nearPlane <= depth <= farPlane, both ends included; a NaN depth lies outside.
inline bool InDepthRange(const FootprintJob& job, float depth) {
  return job.nearPlane <= depth && depth <= job.farPlane;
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
