// Points and directions in double precision, for the geometry done beside the job rather than
// in it: the outlines the picture draws, and the exact volumes the tests sample. None of it
// may stand in for the job's single-precision arithmetic, whose operation order is part of the
// result.
#pragma once

#include <cmath>

#include "footprint/footprint.h"

namespace footprint::tools {

struct Point3 {
  double x, y, z;
};

inline Point3 operator+(Point3 a, Point3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Point3 operator-(Point3 a, Point3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Point3 operator*(Point3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(Point3 a, Point3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Point3 Cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Point3 a) {
  return std::sqrt(Dot(a, a));
}
// The direction of a, at length 1 (NaN for the zero vector).
inline Point3 Unit(Point3 a) {
  return a * (1.0 / Length(a));
}
// A float vector, exactly.
inline Point3 ToPoint3(float3 v) {
  return {v.x, v.y, v.z};
}

}  // namespace footprint::tools
