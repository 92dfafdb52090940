// Single-precision vector helpers shared by the light and box routines. Each one fixes an
// operation order, which decides on which side of a cell boundary a value falls; the routines
// that need another order write it out where they use it, so that what is computed can be read
// off the code.
#pragma once

#include <cmath>

#include "footprint/footprint.h"

namespace footprint {

inline float3 operator+(float3 a, float3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline float3 operator-(float3 a, float3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float3 operator-(float3 a) {
  return {-a.x, -a.y, -a.z};
}
inline float3 operator*(float3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}

// fmin and fmax as plain comparisons: a NaN operand gives the other one, and of two operands that
// compare equal (the two zeros) the second wins, as the instructions minss/maxss answer. Written
// out so that the library calls nothing from a maths library: on Linux it then loads with libc
// and SLEEF alone, and the Windows form, which links no C runtime, needs no copy of them.
template <typename T>
inline T MinNumber(T a, T b) {
  if (a != a) return b;
  if (b != b) return a;
  return a < b ? a : b;
}
template <typename T>
inline T MaxNumber(T a, T b) {
  if (a != a) return b;
  if (b != b) return a;
  return a > b ? a : b;
}

// (a.x b.x + a.y b.y) + a.z b.z
inline float Dot(float3 a, float3 b) {
  return ((a.x * b.x) + (a.y * b.y)) + (a.z * b.z);
}

inline float3 Cross(float3 a, float3 b) {
  return {(a.y * b.z) - (a.z * b.y), (a.z * b.x) - (a.x * b.z), (a.x * b.y) - (a.y * b.x)};
}

// (x.x^2 + x.y^2) + x.z^2
inline float LengthSquared(float3 a) {
  return ((a.x * a.x) + (a.y * a.y)) + (a.z * a.z);
}

// a x (1 / |a|): a zero vector gives NaN components, which every later comparison drops.
inline float3 Normalize(float3 a) {
  return a * (1.0f / std::sqrt(LengthSquared(a)));
}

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

// nearPlane <= depth <= farPlane, both ends included; a NaN depth lies outside.
inline bool InDepthRange(const FootprintJob& job, float depth) {
  return job.nearPlane <= depth && depth <= job.farPlane;
}

}  // namespace footprint
