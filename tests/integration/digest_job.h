// The random jobs whose spans the digest tests pin (golden_test, ordinary_items_test), and the
// digest itself. A job is built from raw generator bits and plain float arithmetic only, so that
// neither the standard library's distributions nor its maths functions can move a digest.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/reference_job.h"

namespace footprint::testing {

// A float in [lo, hi) from 24 raw bits of the generator.
inline float Uniform(std::mt19937& rng, float lo, float hi) {
  const float unit = static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f);
  return lo + (hi - lo) * unit;
}

// The rotation matrix of a unit quaternion, column by column, with the box centre as translation.
inline float4x4 RotationMatrix(float4 q, float3 t) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return float4x4{{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
                  {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
                  {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
                  {t.x, t.y, t.z, 1}};
}

// What varies between the pinned jobs. Items lie at depths -5 to 90 (some behind the eye),
// spread over the view, with ranges up to 12 and box half sizes from 0.1 to 6; both views share
// the camera, the second one moved by `secondView`.
struct DigestJobShape {
  std::vector<int32_t> lightKinds;  // light n has kind lightKinds[n % size]
  int32_t lights = 0;
  float minConeAngle = 0.0f, maxConeAngle = 0.0f;  // degrees
  int32_t boxes = 0;
  int2 grid{1, 1};
  float nearPlane = 0.5f;
  float4x4 secondView{};
};

inline ReferenceJob DigestJob(bool orthographic, const DigestJobShape& shape, uint32_t seed) {
  ReferenceJob r(orthographic);
  std::mt19937 rng(seed);
  const size_t kinds = shape.lightKinds.size();
  for (int32_t n = 0; n < shape.lights; ++n) {
    const float depth = Uniform(rng, -5.0f, 90.0f);
    const float spread = orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
    r.lights.push_back(MakeLight(
        shape.lightKinds[static_cast<size_t>(n) % kinds],
        {Uniform(rng, -spread, spread), Uniform(rng, -spread, spread), -depth},
        Uniform(rng, 0.0f, 12.0f), {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)},
        Uniform(rng, shape.minConeAngle, shape.maxConeAngle)));
  }
  for (int32_t n = 0; n < shape.boxes; ++n) {
    BoxRecord box;
    std::memset(&box, 0, sizeof box);
    const float depth = Uniform(rng, -5.0f, 90.0f);
    const float spread = orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
    box.center = {Uniform(rng, -spread, spread), Uniform(rng, -spread, spread), -depth};
    box.extents = {Uniform(rng, 0.1f, 6.0f), Uniform(rng, 0.1f, 6.0f), Uniform(rng, 0.1f, 6.0f)};
    float4 q{Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
    const float scale = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    box.localToWorld = RotationMatrix(q, box.center);
    r.boxes.push_back(box);
  }

  r.job.gridSize = shape.grid;
  r.job.gridScale = {static_cast<float>(shape.grid.x), static_cast<float>(shape.grid.y)};
  r.job.rowStep = 1.0f / static_cast<float>(shape.grid.y);
  for (int32_t v = 0; v < 2; ++v) {
    if (orthographic) {
      r.job.viewScaleOffset[v] = {1.0f / 28.0f, 1.0f / 16.0f, 0.5f, 0.5f};
      r.job.viewBottom[v] = -8.0f;
      r.job.viewTop[v] = 8.0f;
    } else {
      r.job.viewScaleOffset[v] = {0.5f / 1.0264f, 0.5f / 0.57735f, 0.5f, 0.5f};
      r.job.viewBottom[v] = -0.57735f;
      r.job.viewTop[v] = 0.57735f;
    }
  }
  r.job.worldToView[1] = shape.secondView;
  r.job.nearPlane = shape.nearPlane;
  r.job.farPlane = 80.0f;
  r.job.boxRotationFromMatrix = 1;
  r.job.itemsPerView = static_cast<int32_t>(r.lights.size() + r.boxes.size());
  r.job.spansPerItem = r.job.gridSize.y + 1;
  r.spans.assign(static_cast<size_t>(2 * r.job.itemsPerView * r.job.spansPerItem), kEmptySpan);
  r.Bind();
  return r;
}

// The job of the pinned digests, in either projection: 300 lights (spheres, cones of 0 to 200
// degrees and a kind the job skips) and 100 boxes on 120 x 68 cells; view 0 the identity, view 1
// moved 0.5 to the right and turned a little.
inline ReferenceJob GoldenJob(bool orthographic) {
  DigestJobShape shape;
  shape.lightKinds = {kLightSphere, kLightCone, kLightCone, kLightSphere, 1};
  shape.lights = 300;
  shape.maxConeAngle = 200.0f;
  shape.boxes = 100;
  shape.grid = {120, 68};
  shape.nearPlane = 0.5f;
  shape.secondView = float4x4{{0.995f, 0.0f, 0.0998f, 0.0f},
                              {0.0f, 1.0f, 0.0f, 0.0f},
                              {-0.0998f, 0.0f, 0.995f, 0.0f},
                              {-0.5f, 0.0f, 0.0f, 1.0f}};
  return DigestJob(orthographic, shape, 20261213u);
}

// FNV-1a over the span bytes, continuing from h (start from kDigestStart).
inline constexpr uint64_t kDigestStart = 0xcbf29ce484222325ull;
inline uint64_t MixDigest(uint64_t h, const std::vector<RowSpan>& spans) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(spans.data());
  for (size_t i = 0; i < spans.size() * sizeof(RowSpan); ++i) {
    h = (h ^ bytes[i]) * 0x100000001b3ull;
  }
  return h;
}

}  // namespace footprint::testing
