// Pinned digests of the spans of many random ordinary items: spheres, cones of 0.5 to 178
// degrees, boxes that are neither flat nor huge, all of modest size and distance, on grids from
// 1 x 1 to 240 x 135 under both projections and in two views. The conservative constructions for
// degenerate items (very wide and very narrow cones, eyes on a ball's surface, flat and segment
// boxes crossing a depth plane, huge boxes) are chosen at their set-up and must leave every one
// of these spans as the plain construction gives it. Like the golden digest, this test only says
// that results moved; the worked examples and the coverage sampling say whether they are right.
#include <gtest/gtest.h>

#include <cstdint>

#include "footprint/runtime.h"
#include "tools/check/golden_jobs.h"

namespace footprint::testing {
namespace {

using tools::DigestJob;
using tools::DigestJobShape;
using tools::kDigestStart;
using tools::MakeDigestJob;
using tools::MixDigest;

struct Grid {
  int32_t columns, rows;
  float nearPlane;
};

// 400 lights (spheres and cones of 0.5 to 178 degrees, alternately) and 200 boxes.
DigestJob OrdinaryJob(bool orthographic, Grid grid, uint32_t seed) {
  DigestJobShape shape;
  shape.lightKinds = {kLightSphere, kLightCone};
  shape.lights = 400;
  shape.minConeAngle = 0.5f;
  shape.maxConeAngle = 178.0f;
  shape.boxes = 200;
  shape.grid = {grid.columns, grid.rows};
  shape.nearPlane = grid.nearPlane;
  shape.secondView = float4x4{{0.8f, 0.0f, 0.6f, 0.0f},
                              {0.0f, 1.0f, 0.0f, 0.0f},
                              {-0.6f, 0.0f, 0.8f, 0.0f},
                              {1.5f, -0.5f, 2.0f, 1.0f}};
  return MakeDigestJob(orthographic, shape, seed);
}

uint64_t OrdinaryDigest(bool orthographic) {
  const Grid grids[] = {{1, 1, 0.1f}, {16, 9, 0.5f}, {120, 68, 0.1f}, {240, 135, 0.5f}};
  runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  uint64_t h = kDigestStart;
  uint32_t seed = orthographic ? 7100u : 7000u;
  for (const Grid& grid : grids) {
    DigestJob r = OrdinaryJob(orthographic, grid, seed++);
    const runtime::RunReport report = runtime.Run(r.job, 2);
    EXPECT_TRUE(report.ok()) << report.message;
    h = MixDigest(h, r.spans);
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
