// A random generator whose draws are the same on every platform and with every standard
// library: the engine is std::mt19937, whose output for a seed the standard fixes, and every
// conversion of that output to a number is written here in plain arithmetic (the standard
// distributions are left to each library, and differ). The golden jobs that check-library runs
// are drawn from it, and so are the random items of the tests and benchmarks: a seed gives the
// same items everywhere, draw by draw.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "footprint/footprint.h"

namespace footprint::tools {

class PinnedRandom {
 public:
  explicit PinnedRandom(uint32_t seed) : engine_(seed) {}

  // One draw, all 32 bits of it.
  uint32_t Bits() { return engine_(); }

  // 0 to n - 1: the remainder of one draw.
  uint32_t Below(uint32_t n) { return engine_() % n; }

  // A float in [lo, hi) from the top 24 bits of one draw: lo + (hi - lo) u, where u is a
  // multiple of 2^-24 below 1 and every step is one rounding.
  float Uniform(float lo, float hi) {
    const float unit = static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
    return lo + (hi - lo) * unit;
  }

  // A double in [lo, hi) from 53 bits of two draws.
  double UniformDouble(double lo, double hi) {
    const uint32_t high = engine_() >> 5;
    const uint32_t low = engine_() >> 6;
    const double unit = (high * 67108864.0 + low) * (1.0 / 9007199254740992.0);
    return lo + (hi - lo) * unit;
  }

  // True with probability p.
  bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }

  // x, y and z in [lo, hi) each, drawn in that order.
  float3 Point(float3 lo, float3 hi) {
    const float x = Uniform(lo.x, hi.x);
    const float y = Uniform(lo.y, hi.y);
    const float z = Uniform(lo.z, hi.z);
    return {x, y, z};
  }

  // x, y and z in [-1, 1) each, in that order: an axis of any direction and of length up to
  // the square root of 3 (exactly 0 with a chance of 2^-72).
  float3 Axis() { return Point({-1, -1, -1}, {1, 1, 1}); }

  // x, y, z and w in [-1, 1) each, in that order: a turn as the runtime takes one, of any
  // length up to 2.
  float4 Quaternion() {
    const float3 v = Axis();
    return {v.x, v.y, v.z, Uniform(-1, 1)};
  }

  // Quaternion() scaled by the reciprocal of its length.
  float4 UnitQuaternion() {
    const float4 q = Quaternion();
    const float scale = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
  }

 private:
  std::mt19937 engine_;
};

// The rotation of a unit quaternion as a matrix, column by column, with `t` as translation.
inline float4x4 RotationMatrix(float4 q, float3 t) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return float4x4{{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
                  {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
                  {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
                  {t.x, t.y, t.z, 1}};
}

}  // namespace footprint::tools
