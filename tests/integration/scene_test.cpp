// Scenes end to end: from runtime::Scene through the record the runtime builds to the blocks
// the shipped library writes, on one and two threads and in batches of any size, and a camera
// whose record is the reference view bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "integration/reference_run.h"
#include "support/light_examples.h"
#include "support/random_items.h"

namespace footprint::testing {
namespace {

using runtime::Box;
using runtime::Camera;
using runtime::Light;
using runtime::Projection;
using runtime::Runtime;
using runtime::RuntimeOptions;
using runtime::Scene;
using runtime::SceneResult;
using runtime::View;

std::string Status(const SceneResult& result) {
  return std::string(runtime::ToString(result.report.status)) + ": " + result.report.message;
}

// A full-HD perspective camera in 8-pixel tiles, two views a little apart, and lights and boxes
// of every kind spread around, in front of and behind the views.
Scene BusyScene() {
  // Items up to 25 to either side, from 100 ahead of the views (at z 20) to 5 behind them, 0.2
  // to 8 in range or half size, cones of 5 to 170 degrees.
  const ItemRanges ranges{{-25, -25, -80}, {25, 25, 25}, 0.2f, 8.0f, 5.0f, 170.0f};
  RandomItems random(1920u);

  Scene scene;
  scene.camera.projection = Projection::Perspective;
  scene.camera.verticalFovDegrees = 60.0f;
  scene.camera.nearPlane = 0.3f;
  scene.camera.farPlane = 90.0f;
  scene.camera.screenWidth = 1920;
  scene.camera.screenHeight = 1080;
  scene.camera.tileWidth = 8;
  scene.camera.tileHeight = 8;
  scene.camera.views = {View::FromPose({0, 2, 20}, {0, 0, 0, 1}),
                        View::FromPose({1.5f, 2, 20}, {0, 0.04f, 0, 1})};
  const int32_t kinds[] = {kLightSphere, kLightCone, 1, 3};
  for (int32_t n = 0; n < 160; ++n) scene.lights.push_back(random.Light(kinds[n % 4], ranges));
  for (int32_t n = 0; n < 90; ++n) {
    Box box = random.Box(ranges, true);
    box.rotationKind = static_cast<Box::Rotation>(n % 3);
    const float c = 0.8f, s = 0.6f;  // a turn about x, its columns scaled by 2
    box.matrix = {{2, 0, 0, 0}, {0, 2 * c, 2 * s, 0}, {0, -2 * s, 2 * c, 0}, {9, 9, 9, 1}};
    scene.boxes.push_back(box);
  }
  return scene;
}

TEST(SceneRuns, SameSpansOnAnyThreadCountAndBatchSize) {
  const Scene scene = BusyScene();
  Runtime one(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
  const SceneResult base = one.RunScene(scene);
  ASSERT_TRUE(base.ok()) << Status(base);
  ASSERT_EQ(base.columns, 240);
  ASSERT_EQ(base.rows, 135);
  ASSERT_EQ(base.spans.size(), size_t{2} * 250 * 136);
  EXPECT_EQ(base.report.allocator.leakedBlocks, 0);
  EXPECT_EQ(base.report.allocator.allocateCalls, 3 * 2 * 90);

  // The lights of kinds 1 and 3 are skipped, block and row range alike; enough of the rest
  // reach the grid that the comparison below means something.
  int32_t covering = 0;
  for (int32_t view = 0; view < 2; ++view) {
    for (int32_t item = 0; item < 250; ++item) {
      const std::span<const RowSpan> block = base.Block(view, item);
      if (item < 160 && item % 4 >= 2) {
        for (const RowSpan& s : block) ASSERT_EQ(s, kEmptySpan) << view << ", " << item;
      }
      if (!(block[0] == kEmptySpan)) ++covering;
    }
  }
  EXPECT_GT(covering, 150);

  for (const int batch : {1, 7, 64}) {
    SCOPED_TRACE("batch size " + std::to_string(batch));
    Runtime two(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = batch});
    const SceneResult result = two.RunScene(scene);
    ASSERT_TRUE(result.ok()) << Status(result);
    EXPECT_EQ(result.report.allocator.leakedBlocks, 0);
    ASSERT_EQ(result.spans.size(), base.spans.size());
    EXPECT_EQ(
        std::memcmp(result.spans.data(), base.spans.data(), base.spans.size() * sizeof(RowSpan)),
        0);
  }
}

// A camera whose grid is the reference view's: 90 degrees of vertical field on a square screen
// puts the view-plane edges at +-1, and 144 pixels in 9 x 16 pixel tiles give 16 x 9 cells.
// Orthographically, a view height of 2 does the same.
Camera ReferenceCamera(Projection projection) {
  Camera camera;
  camera.projection = projection;
  camera.verticalFovDegrees = 90.0f;
  camera.viewHeight = 2.0f;
  camera.nearPlane = 0.1f;
  camera.farPlane = 100.0f;
  camera.screenWidth = 144;
  camera.screenHeight = 144;
  camera.tileWidth = 9;
  camera.tileHeight = 16;
  camera.views = {View{}, View{}};
  return camera;
}

uint32_t Bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

class ReferenceViewCamera : public ::testing::TestWithParam<Projection> {};

TEST_P(ReferenceViewCamera, GivesTheReferenceRecordBitForBit) {
  const Camera camera = ReferenceCamera(GetParam());
  const ReferenceJob reference(GetParam() == Projection::Orthographic);
  const FootprintJob& want = reference.job;

  const runtime::GridMapping g = runtime::DeriveGridMapping(camera);
  EXPECT_EQ(g.columns, want.gridSize.x);
  EXPECT_EQ(g.rows, want.gridSize.y);
  EXPECT_EQ(Bits(g.gridScale.x), Bits(want.gridScale.x));
  EXPECT_EQ(Bits(g.gridScale.y), Bits(want.gridScale.y));
  EXPECT_EQ(Bits(g.rowStep), Bits(want.rowStep)) << g.rowStep;
  EXPECT_EQ(Bits(g.viewBottom), Bits(want.viewBottom[0])) << g.viewBottom;
  EXPECT_EQ(Bits(g.viewTop), Bits(want.viewTop[0])) << g.viewTop;
  EXPECT_EQ(std::memcmp(&g.viewScaleOffset, &want.viewScaleOffset[0], sizeof(float4)), 0)
      << g.viewScaleOffset.x << ", " << g.viewScaleOffset.y;

  // The record built from it matches the reference in every field the job reads.
  Scene scene;
  scene.camera = camera;
  scene.lights.push_back(Light{});
  const runtime::SceneJob built = runtime::BuildSceneJob(scene);
  const FootprintJob& job = built.job;
  EXPECT_EQ(std::memcmp(job.worldToView, want.worldToView, sizeof job.worldToView), 0);
  EXPECT_EQ(std::memcmp(&job.gridScale, &want.gridScale, sizeof job.gridScale), 0);
  const size_t from = offsetof(FootprintJob, rowStep);
  const size_t to = offsetof(FootprintJob, orthographic) + 1;
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&job) + from,
                        reinterpret_cast<const char*>(&want) + from, to - from),
            0)
      << "rowStep to orthographic differ";
}

// The reference examples, built as scenes: the blocks are the examples' blocks. Examples whose
// far limit does not lie beyond the near one are left out, since a camera refuses them, and so
// are cones without an axis, which lie outside the domain a scene accepts (refused here).
TEST_P(ReferenceViewCamera, ReproducesTheExamples) {
  std::vector<LightExample> examples;
  if (GetParam() == Projection::Perspective) {
    examples = PerspectiveSphereExamples();
    for (const LightExample& e : PerspectiveConeExamples()) examples.push_back(e);
  } else {
    examples = OrthographicExamples();
  }
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 1});
  for (const LightExample& e : examples) {
    if (!(e.farPlane > e.nearPlane)) continue;
    SCOPED_TRACE(e.name);
    Scene scene;
    scene.camera = ReferenceCamera(GetParam());
    scene.camera.nearPlane = e.nearPlane;
    scene.camera.farPlane = e.farPlane;
    scene.lights.push_back(Light{.kind = e.light.kind,
                                 .position = e.light.position,
                                 .forward = e.light.forward,
                                 .range = e.light.range,
                                 .coneAngleDegrees = e.light.coneAngle});
    const float3 f = e.light.forward;
    if (e.light.kind == kLightCone && f.x == 0 && f.y == 0 && f.z == 0) {
      EXPECT_EQ(runtime.RunScene(scene).report.status, runtime::RunStatus::Refused);
      continue;
    }
    const SceneResult result = runtime.RunScene(scene);
    ASSERT_TRUE(result.ok()) << Status(result);
    const std::vector<RowSpan> want = ExpandBlock(e.expected, result.spansPerItem);
    for (int32_t view = 0; view < 2; ++view) {
      const std::span<const RowSpan> block = result.Block(view, 0);
      EXPECT_EQ(std::vector<RowSpan>(block.begin(), block.end()), want) << "view " << view;
    }
  }
}

// The sphere ahead, by the scene's accessors: rows 3 to 5, each columns 6 to 9.
TEST(ReferenceCameraSphere, CoversRowsThreeToFive) {
  Scene scene;
  scene.camera = ReferenceCamera(Projection::Perspective);
  scene.lights.push_back(Light{.kind = kLightSphere, .position = {0, 0, -10}, .range = 2});
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const SceneResult result = runtime.RunScene(scene);
  ASSERT_TRUE(result.ok()) << Status(result);
  for (int32_t view = 0; view < 2; ++view) {
    EXPECT_EQ(result.RowRange(view, 0), (RowSpan{3, 5}));
    for (int32_t row = 0; row < result.rows; ++row) {
      const RowSpan want = row >= 3 && row <= 5 ? RowSpan{6, 9} : kEmptySpan;
      EXPECT_EQ(result.Row(view, 0, row), want) << "view " << view << " row " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Projections, ReferenceViewCamera,
                         ::testing::Values(Projection::Perspective, Projection::Orthographic),
                         [](const ::testing::TestParamInfo<Projection>& p) {
                           return p.param == Projection::Perspective ? "Perspective"
                                                                     : "Orthographic";
                         });

}  // namespace
}  // namespace footprint::testing
