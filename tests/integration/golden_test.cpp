// A pinned digest of the spans of a fixed, busy job under both projections. The spans are exact,
// so any change to the operation order anywhere in the library (a reordered sum, a contracted
// multiply-add, an "equivalent" rewrite of a formula) moves some value across a cell boundary
// and changes the digest. The job is built from raw generator bits and plain float arithmetic
// only, so the digest does not depend on the standard library's distributions or maths
// functions. If a change is meant to alter results, the worked examples decide; this test only
// says that results moved.
#include <gtest/gtest.h>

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

// The rotation matrix of a unit quaternion, column by column, with the box centre as translation.
float4x4 RotationMatrix(float4 q, float3 t) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return float4x4{{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
                  {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
                  {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
                  {t.x, t.y, t.z, 1}};
}

// 120 x 68 cells; view 0 the identity, view 1 moved 0.5 to the right and turned a little.
ReferenceJob GoldenJob(bool orthographic) {
  ReferenceJob r(orthographic);
  std::mt19937 rng(20261213u);
  const int32_t kinds[] = {kLightSphere, kLightCone, kLightCone, kLightSphere, 1};
  for (int32_t n = 0; n < 300; ++n) {
    const float depth = Uniform(rng, -5.0f, 90.0f);
    const float spread = orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
    r.lights.push_back(MakeLight(
        kinds[n % 5], {Uniform(rng, -spread, spread), Uniform(rng, -spread, spread), -depth},
        Uniform(rng, 0.0f, 12.0f), {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)},
        Uniform(rng, 0.0f, 200.0f)));
  }
  for (int32_t n = 0; n < 100; ++n) {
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

  r.job.gridSize = {120, 68};
  r.job.gridScale = {120.0f, 68.0f};
  r.job.rowStep = 1.0f / 68.0f;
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
  r.job.worldToView[1] = float4x4{{0.995f, 0.0f, 0.0998f, 0.0f},
                                  {0.0f, 1.0f, 0.0f, 0.0f},
                                  {-0.0998f, 0.0f, 0.995f, 0.0f},
                                  {-0.5f, 0.0f, 0.0f, 1.0f}};
  r.job.nearPlane = 0.5f;
  r.job.farPlane = 80.0f;
  r.job.boxRotationFromMatrix = 1;
  r.job.itemsPerView = static_cast<int32_t>(r.lights.size() + r.boxes.size());
  r.job.spansPerItem = r.job.gridSize.y + 1;
  r.spans.assign(static_cast<size_t>(2 * r.job.itemsPerView * r.job.spansPerItem), kEmptySpan);
  r.Bind();
  return r;
}

// FNV-1a over the span bytes.
uint64_t Digest(const std::vector<RowSpan>& spans) {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(spans.data());
  for (size_t i = 0; i < spans.size() * sizeof(RowSpan); ++i) {
    h = (h ^ bytes[i]) * 0x100000001b3ull;
  }
  return h;
}

uint64_t RunDigest(bool orthographic, int threads) {
  ReferenceJob r = GoldenJob(orthographic);
  runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = threads});
  const runtime::RunReport report = runtime.Run(r.job, 2);
  EXPECT_TRUE(report.ok()) << report.message;
  return Digest(r.spans);
}

// The job must exercise every routine, or the digest would pin little.
TEST(Golden, JobCoversCellsWithEveryRoutine) {
  for (const bool orthographic : {false, true}) {
    ReferenceJob r = GoldenJob(orthographic);
    runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH);
    ASSERT_TRUE(runtime.Run(r.job, 2).ok());
    int32_t covered[3] = {0, 0, 0};  // spheres, cones, boxes with a non-empty row range
    for (int32_t index = 0; index < 2 * r.job.itemsPerView; ++index) {
      const int32_t item = index % r.job.itemsPerView;
      const RowSpan range = r.spans[static_cast<size_t>(index * r.job.spansPerItem)];
      if (range.first > range.last) continue;
      const int32_t kind = item < 300 ? r.lights[static_cast<size_t>(item)].kind : -1;
      ++covered[kind == kLightSphere ? 0 : kind == kLightCone ? 1 : 2];
    }
    EXPECT_GT(covered[0], 100) << orthographic;
    EXPECT_GT(covered[1], 100) << orthographic;
    EXPECT_GT(covered[2], 50) << orthographic;
  }
}

TEST(Golden, PerspectiveSpansKeepTheirDigest) {
  EXPECT_EQ(RunDigest(false, 1), 0xd7204633103c2087ull);
  EXPECT_EQ(RunDigest(false, 2), RunDigest(false, 1));
}

TEST(Golden, OrthographicSpansKeepTheirDigest) {
  EXPECT_EQ(RunDigest(true, 1), 0x2919f894fe56d1c3ull);
  EXPECT_EQ(RunDigest(true, 2), RunDigest(true, 1));
}

}  // namespace
}  // namespace footprint::testing
