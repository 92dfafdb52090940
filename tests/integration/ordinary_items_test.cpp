// Pinned digests of the spans of many random ordinary items: spheres, cones of 0.5 to 178
// degrees, boxes that are neither flat nor huge, all of modest size and distance, on grids from
// 1 x 1 to 240 x 135 under both projections and in two views. The mends for the items whose
// coverage used to be lost (very wide and very narrow cones, flat boxes crossing the near plane,
// huge boxes) are made at their set-up and must leave every one of these spans as it was; the
// digests were taken before those mends went in. Like the golden digest, this test only says
// that results moved; the worked examples and the coverage sampling say whether they are right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/runtime.h"
#include "support/reference_job.h"

namespace footprint::testing {
namespace {

// A float in [lo, hi) from 24 raw bits of the generator.
float Uniform(std::mt19937& rng, float lo, float hi) {
  const float unit = static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f);
  return lo + (hi - lo) * unit;
}

float4x4 RotationMatrix(float4 q, float3 t) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return float4x4{{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
                  {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
                  {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
                  {t.x, t.y, t.z, 1}};
}

struct Grid {
  int32_t columns, rows;
  float nearPlane;
};

ReferenceJob OrdinaryJob(bool orthographic, Grid grid, uint32_t seed) {
  ReferenceJob r(orthographic);
  std::mt19937 rng(seed);
  for (int32_t n = 0; n < 400; ++n) {
    const float depth = Uniform(rng, -5.0f, 90.0f);
    const float spread = orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
    const int32_t kind = n % 2 == 0 ? kLightSphere : kLightCone;
    r.lights.push_back(MakeLight(
        kind, {Uniform(rng, -spread, spread), Uniform(rng, -spread, spread), -depth},
        Uniform(rng, 0.0f, 12.0f), {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)},
        Uniform(rng, 0.5f, 178.0f)));
  }
  for (int32_t n = 0; n < 200; ++n) {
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

  r.job.gridSize = {grid.columns, grid.rows};
  r.job.gridScale = {static_cast<float>(grid.columns), static_cast<float>(grid.rows)};
  r.job.rowStep = 1.0f / static_cast<float>(grid.rows);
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
  r.job.worldToView[1] = float4x4{{0.8f, 0.0f, 0.6f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                  {-0.6f, 0.0f, 0.8f, 0.0f},
                                  {1.5f, -0.5f, 2.0f, 1.0f}};
  r.job.nearPlane = grid.nearPlane;
  r.job.farPlane = 80.0f;
  r.job.boxRotationFromMatrix = 1;
  r.job.itemsPerView = static_cast<int32_t>(r.lights.size() + r.boxes.size());
  r.job.spansPerItem = r.job.gridSize.y + 1;
  r.spans.assign(static_cast<size_t>(2 * r.job.itemsPerView * r.job.spansPerItem), kEmptySpan);
  r.Bind();
  return r;
}

// FNV-1a over the span bytes of every job, one after the other.
void Mix(uint64_t& h, const std::vector<RowSpan>& spans) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(spans.data());
  for (size_t i = 0; i < spans.size() * sizeof(RowSpan); ++i) {
    h = (h ^ bytes[i]) * 0x100000001b3ull;
  }
}

uint64_t OrdinaryDigest(bool orthographic) {
  const Grid grids[] = {{1, 1, 0.1f}, {16, 9, 0.5f}, {120, 68, 0.1f}, {240, 135, 0.5f}};
  runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  uint64_t h = 0xcbf29ce484222325ull;
  uint32_t seed = orthographic ? 7100u : 7000u;
  for (const Grid& grid : grids) {
    ReferenceJob r = OrdinaryJob(orthographic, grid, seed++);
    const runtime::RunReport report = runtime.Run(r.job, 2);
    EXPECT_TRUE(report.ok()) << report.message;
    Mix(h, r.spans);
  }
  return h;
}

TEST(OrdinaryItems, PerspectiveSpansKeepTheirDigest) {
  EXPECT_EQ(OrdinaryDigest(false), 0x5e5149b27346ebf0ull);
}

TEST(OrdinaryItems, OrthographicSpansKeepTheirDigest) {
  EXPECT_EQ(OrdinaryDigest(true), 0x11bb97d212aff589ull);
}

}  // namespace
}  // namespace footprint::testing
