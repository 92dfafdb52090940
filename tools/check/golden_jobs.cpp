/*
 * Builds two fixed test jobs, one per projection, and hashes the spans a job leaves behind.
 * MakeGoldenJob draws lights and then boxes from one generator with a fixed seed, fills in the two
 * views and the grid, and points the job record at the arrays stored beside it. Once the job has
 * run, SpanDigest reduces its spans to one number to compare with the job's pinnedDigest. Changing
 * the seed, a count, a range or the order of the draws gives a different job, which the pinned
 * digests no longer describe.
 */
#include "tools/check/golden_jobs.h"

#include <cmath>
#include <cstring>
#include <random>

namespace footprint::tools {

namespace {

// A float in [lo, hi) from 24 raw bits of the generator.
float Uniform(std::mt19937& rng, float lo, float hi) {
  // The shift leaves 24 bits, as many as a float holds exactly, so unit is at most 1 - 2^-24.
  // Converting all 32 bits could round up to 1.
  const float unit = static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f);
  return lo + (hi - lo) * unit;
}

// The rotation matrix of a unit quaternion, column by column, with `t` as translation.
float4x4 RotationMatrix(float4 q, float3 t) {
  // q must have length 1, or the matrix would not be a pure rotation. For a quarter turn about z,
  // q = (0, 0, 0.7071, 0.7071), zz and wz are both 0.5 and the first column comes out as (0, 1,
  // 0): x turns into y.
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return float4x4{{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
                  {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
                  {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
                  {t.x, t.y, t.z, 1}};
}

constexpr uint32_t kSeed = 20261213u;
// The boxes continue the sequence where the lights stop, so changing this count changes the boxes
// too.
constexpr int32_t kLights = 300;
constexpr int32_t kBoxes = 100;
constexpr int32_t kKinds[] = {kLightSphere, kLightCone, kLightCone, kLightSphere, 1};

}  // namespace

GoldenJob MakeGoldenJob(bool orthographic) {
  GoldenJob g;
  std::mt19937 rng(kSeed);
  // The generator's draws are taken in a fixed order, one statement each.
  for (int32_t n = 0; n < kLights; ++n) {
    const float depth = Uniform(rng, -5.0f, 90.0f);
    // In perspective the spread grows with depth: 40 either way at depth 50, and 0.8 at depth 1 or
    // less, where a negative depth would otherwise turn the range around.
    const float spread = orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
    LightRecord light;
    // Clears the fields that are not set below, and any padding, so no record holds leftover
    // bytes.
    std::memset(&light, 0, sizeof light);
    light.kind = kKinds[n % 5];
    light.coneAngle = Uniform(rng, 0.0f, 200.0f);
    light.forward.x = Uniform(rng, -1, 1);
    light.forward.y = Uniform(rng, -1, 1);
    light.forward.z = Uniform(rng, -1, 1);
    light.range = Uniform(rng, 0.0f, 12.0f);
    light.position.x = Uniform(rng, -spread, spread);
    light.position.y = Uniform(rng, -spread, spread);
    light.position.z = -depth;
    g.lights.push_back(light);
  }
  for (int32_t n = 0; n < kBoxes; ++n) {
    BoxRecord box;
    std::memset(&box, 0, sizeof box);
    const float depth = Uniform(rng, -5.0f, 90.0f);
    const float spread = orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
    box.center.x = Uniform(rng, -spread, spread);
    box.center.y = Uniform(rng, -spread, spread);
    box.center.z = -depth;
    box.extents.x = Uniform(rng, 0.1f, 6.0f);
    box.extents.y = Uniform(rng, 0.1f, 6.0f);
    box.extents.z = Uniform(rng, 0.1f, 6.0f);
    float4 q;
    q.x = Uniform(rng, -1, 1);
    q.y = Uniform(rng, -1, 1);
    q.z = Uniform(rng, -1, 1);
    q.w = Uniform(rng, -1, 1);
    const float scale = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    box.localToWorld = RotationMatrix(q, box.center);
    g.boxes.push_back(box);
  }

  FootprintJob& job = g.job;
  const float4x4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  job.worldToView[0] = identity;
  // The second view moved 0.5 to the right and turned a little.
  job.worldToView[1] = float4x4{{0.995f, 0.0f, 0.0998f, 0.0f},
                                {0.0f, 1.0f, 0.0f, 0.0f},
                                {-0.0998f, 0.0f, 0.995f, 0.0f},
                                {-0.5f, 0.0f, 0.0f, 1.0f}};
  job.gridSize = {120, 68};
  job.gridScale = {120.0f, 68.0f};
  job.rowStep = 1.0f / 68.0f;
  for (int32_t v = 0; v < 2; ++v) {
    if (orthographic) {
      // Maps y from -8 .. 8 onto 0 .. 1 (-8 / 16 + 0.5 = 0), in step with viewBottom and viewTop,
      // which must change along with it.
      job.viewScaleOffset[v] = {1.0f / 28.0f, 1.0f / 16.0f, 0.5f, 0.5f};
      job.viewBottom[v] = -8.0f;
      job.viewTop[v] = 8.0f;
    } else {
      job.viewScaleOffset[v] = {0.5f / 1.0264f, 0.5f / 0.57735f, 0.5f, 0.5f};
      job.viewBottom[v] = -0.57735f;
      job.viewTop[v] = 0.57735f;
    }
  }
  job.nearPlane = 0.5f;
  job.farPlane = 80.0f;
  job.orthographic = orthographic ? 1 : 0;
  job.boxRotationFromMatrix = 1;
  job.itemsPerView = kLights + kBoxes;
  job.spansPerItem = job.gridSize.y + 1;
  // 2 views x 400 items x 69 spans = 55200, all empty at first.
  g.spans.assign(static_cast<size_t>(2 * job.itemsPerView * job.spansPerItem), kEmptySpan);
  // Taken after the last push_back, since growth could move the arrays. Returning g keeps the
  // pointers good, because a moved vector hands over its storage.
  job.lights.buffer = g.lights.data();
  job.lights.length = kLights;
  job.boxes.buffer = g.boxes.data();
  job.boxes.length = kBoxes;
  job.spans.buffer = g.spans.data();
  job.spans.length = static_cast<int32_t>(g.spans.size());
  g.pinnedDigest = orthographic ? 0x2919f894fe56d1c3ull : 0xd7204633103c2087ull;
  return g;
}

uint64_t SpanDigest(const std::vector<RowSpan>& spans) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(spans.data());
  for (size_t i = 0; i < spans.size() * sizeof(RowSpan); ++i) {
    // The order of the bytes counts as well as their values. Without spans the result is the
    // starting value.
    h = (h ^ bytes[i]) * 0x100000001b3ull;
  }
  return h;
}

}  // namespace footprint::tools
