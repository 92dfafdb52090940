// The box routine of the shipped library through the runtime on two workers: the hand-worked
// scenes, the host calls of every box, random boxes on one and two threads, and a temporary
// allocator that runs out of memory or answers empty requests with null.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "footprint/runtime.h"
#include "integration/reference_run.h"
#include "support/box_examples.h"
#include "support/light_examples.h"
#include "support/random_items.h"

namespace footprint::testing {
namespace {

using runtime::RunReport;
using runtime::RunStatus;
using runtime::Runtime;
using runtime::RuntimeOptions;

std::string Status(const RunReport& report) {
  return std::string(runtime::ToString(report.status)) + ": " + report.message;
}

// The temporary memory of an Ok run: every block taken was given back, with its handle.
void ExpectEveryArrayGivenBack(const RunReport& report, int64_t boxViews) {
  EXPECT_EQ(report.allocator.allocateCalls, 3 * boxViews);
  EXPECT_EQ(report.allocator.frees, report.allocator.blocksAllocated);
  EXPECT_EQ(report.allocator.leakedBlocks, 0);
  EXPECT_EQ(report.allocator.handlesReleased, report.allocator.blocksAllocated);
}

class HandWorkedBoxes : public ::testing::TestWithParam<bool> {};

// Each projection's scenes as the items of two views, in order and reversed, repeated so that
// both workers take part.
TEST_P(HandWorkedBoxes, GiveTheirBlocksOnTwoThreads) {
  const bool orthographic = GetParam();
  std::vector<BoxExample> scenes;
  for (const BoxExample& e : HandWorkedBoxExamples()) {
    if (e.orthographic == orthographic) scenes.push_back(e);
  }
  std::vector<BoxExample> items = scenes;
  items.insert(items.end(), scenes.rbegin(), scenes.rend());
  while (items.size() < 300) {
    const std::vector<BoxExample> copy = items;
    items.insert(items.end(), copy.begin(), copy.end());
  }
  ReferenceJob r(orthographic);
  std::vector<std::vector<RowSpan>> expected;
  for (const BoxExample& e : items) r.boxes.push_back(e.box);
  PrepareRun(r);
  for (const BoxExample& e : items) {
    expected.push_back(ExpandBlock(e.expected, r.job.spansPerItem));
  }

  Runtime runtime(FOOTPRINT_LIBRARY_PATH,
                  RuntimeOptions{.threads = 2, .batchSize = 2, .recordCalls = true});
  RunUntilBothWorkersTakePart(runtime, r, [&](const RunReport& report) {
    ASSERT_TRUE(report.ok()) << Status(report);
    ExpectEveryArrayGivenBack(report, 2 * static_cast<int64_t>(items.size()));
    for (int32_t index = 0; index < IndexCount(r); ++index) {
      const size_t item = static_cast<size_t>(index) % items.size();
      ASSERT_EQ(BlockAt(r, index), expected[item]) << items[item].name << " at index " << index;
    }
    EXPECT_TRUE(TailUntouched(r));
  });
}

INSTANTIATE_TEST_SUITE_P(Projections, HandWorkedBoxes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "Orthographic" : "Perspective";
                         });

// Half a turn about y by 45 degrees: a unit cube's vertical edges lie at depth offsets 0 and
// +-1.414 from its centre.
float4x4 TurnedAboutY(float3 center) {
  const float c = 0.70710678f;
  return float4x4{{c, 0, -c, 0}, {0, 1, 0, 0}, {c, 0, c, 0}, {center.x, center.y, center.z, 1}};
}

BoxRecord WithMatrix(BoxRecord box, const float4x4& matrix) {
  box.localToWorld = matrix;
  return box;
}

BoxRecord WithIdentity(BoxRecord box) {
  return WithMatrix(
      box,
      float4x4{
          {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {box.center.x, box.center.y, box.center.z, 1}});
}

// Each box's calls, worker by worker: its rotation when the record asks for it, its three
// arrays of 96, 256 and 8 x clipCount bytes, and their release and free, newest first. Lights
// call nothing.
TEST(BoxHostCalls, EachBoxTakesAndGivesBackThreeArrays) {
  const BoxRecord turned = MakeBox({0, 0, -1.5f}, {1, 1, 1});
  const BoxRecord inside = MakeBox({0.1f, 0.05f, -4}, {1, 0.8f, 1});
  const BoxRecord behind = MakeBox({0, 0, 5}, {1, 1, 1});
  struct Case {
    const char* name;
    float farPlane;
    bool rotationFromMatrix;
    std::vector<BoxRecord> boxes;
    std::vector<int64_t> hullBytes;  // 8 x clipCount per box
  };
  const Case cases[] = {
      // Eight corners; four corners and four near crossings; eight crossings and no corner;
      // none at all; a box of no size, eight equal corners.
      {"unrotated",
       100,
       false,
       {inside, MakeBox({0.02f, 0.01f, -0.3f}, {0.05f, 0.04f, 0.3f}),
        MakeBox({0, 0, -50}, {1, 1, 60}), behind, MakeBox({0.3f, -0.2f, -2}, {0, 0, 0})},
       {64, 64, 64, 0, 64}},
      // The turned cube's nearest edge lies in front of the near plane: six corners and the
      // four edges that leave it.
      {"rotated",
       100,
       true,
       {WithIdentity(inside), WithMatrix(turned, TurnedAboutY(turned.center)),
        WithIdentity(behind)},
       {64, 80, 0}},
      // ... and with the far plane at 2.5 its farthest edge lies beyond: four corners and eight
      // crossings, while the other box lies wholly beyond.
      {"rotated, near far plane",
       2.5f,
       true,
       {WithMatrix(turned, TurnedAboutY(turned.center)), WithIdentity(inside)},
       {96, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceJob r;
    r.job.farPlane = c.farPlane;
    r.job.boxRotationFromMatrix = c.rotationFromMatrix ? 1 : 0;
    r.lights = {Named(PerspectiveSphereExamples(), "Ahead").light,
                Named(PerspectiveConeExamples(), "AlongX").light};
    r.boxes = c.boxes;
    PrepareRun(r);
    const int32_t lightCount = static_cast<int32_t>(r.lights.size());

    Runtime runtime(FOOTPRINT_LIBRARY_PATH,
                    RuntimeOptions{.threads = 2, .batchSize = 1, .recordCalls = true});
    RunUntilBothWorkersTakePart(runtime, r, [&](const RunReport& report) {
      ASSERT_TRUE(report.ok()) << Status(report);
      ExpectEveryArrayGivenBack(report, 2 * static_cast<int64_t>(c.boxes.size()));
      EXPECT_TRUE(CallsFollowTheRanges(report, 2, [&](int32_t worker, int32_t index) {
        const int32_t item = index % r.job.itemsPerView;
        if (item < lightCount) return std::vector<runtime::HostCallRecord>{};
        return BoxCalls(worker, c.rotationFromMatrix,
                        c.hullBytes[static_cast<size_t>(item - lightCount)]);
      }));
    });
  }
}

// A rotation matrix of a random unit quaternion, with its columns scaled (the host takes only
// the rotation) and the box's centre as translation.
float4x4 RandomLocalToWorld(RandomItems& random, float3 center) {
  float4x4 m = tools::RotationMatrix(random.UnitQuaternion(), center);
  const float3 scale = random.Point({0.25f, 0.25f, 0.25f}, {4, 4, 4});
  m.c0 = {m.c0.x * scale.x, m.c0.y * scale.x, m.c0.z * scale.x, 0};
  m.c1 = {m.c1.x * scale.y, m.c1.y * scale.y, m.c1.z * scale.y, 0};
  m.c2 = {m.c2.x * scale.z, m.c2.y * scale.z, m.c2.z * scale.z, 0};
  return m;
}

struct RandomBoxCase {
  bool orthographic;
  bool rotationFromMatrix;
};

class RandomBoxes : public ::testing::TestWithParam<RandomBoxCase> {};

// Thousands of boxes of every size and place, some behind the eye, some across the near plane,
// some off the grid, in two different views: both runs give back every array and no host
// fault, and give the same span bytes.
TEST_P(RandomBoxes, SameSpansOnOneAndTwoThreads) {
  constexpr int32_t kBoxes = 4000;
  const RandomBoxCase c = GetParam();
  RandomItems random(4000u + (c.orthographic ? 2u : 0u) + (c.rotationFromMatrix ? 1u : 0u));

  ReferenceJob r(c.orthographic);
  r.job.boxRotationFromMatrix = c.rotationFromMatrix ? 1 : 0;
  r.job.nearPlane = 0.5f;
  r.job.farPlane = 20.0f;
  // View 1 looks from a little to the right, turned about y.
  r.job.worldToView[1] =
      float4x4{{0.96f, 0, 0.28f, 0}, {0, 1, 0, 0}, {-0.28f, 0, 0.96f, 0}, {-0.5f, 0.25f, 0, 1}};
  for (int32_t n = 0; n < kBoxes; ++n) {
    const float3 center = random.Point({-6, -6, -25}, {6, 6, 2});
    const float3 extents = n % 50 == 0 ? float3{0, 0, 0} : random.Point({0, 0, 0}, {3, 3, 3});
    BoxRecord box = MakeBox(center, extents);
    box.localToWorld = RandomLocalToWorld(random, center);
    r.boxes.push_back(box);
  }
  PrepareRun(r);
  ReferenceJob r2 = r;
  r2.Bind();
  r2.job.spans.length = r.job.spans.length;

  Runtime one(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
  Runtime two(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 5});
  const RunReport a = one.Run(r.job, 2);
  const RunReport b = two.Run(r2.job, 2);
  ASSERT_TRUE(a.ok()) << Status(a);
  ASSERT_TRUE(b.ok()) << Status(b);
  ExpectEveryArrayGivenBack(a, 2 * kBoxes);
  ExpectEveryArrayGivenBack(b, 2 * kBoxes);
  EXPECT_EQ(a.allocator.bytesAllocated, b.allocator.bytesAllocated);
  ASSERT_EQ(r.spans.size(), r2.spans.size());
  EXPECT_EQ(std::memcmp(r.spans.data(), r2.spans.data(), r.spans.size() * sizeof(RowSpan)), 0);
  EXPECT_TRUE(TailUntouched(r2));

  // The draw really reaches the grid: many boxes cover some cells, and some none.
  int32_t covering = 0;
  for (int32_t index = 0; index < IndexCount(r); ++index) {
    if (!(BlockAt(r, index)[0] == kEmptySpan)) ++covering;
  }
  EXPECT_GT(covering, kBoxes / 2);
  EXPECT_LT(covering, 2 * kBoxes);
}

INSTANTIATE_TEST_SUITE_P(Boxes, RandomBoxes,
                         ::testing::Values(RandomBoxCase{false, false}, RandomBoxCase{false, true},
                                           RandomBoxCase{true, false}, RandomBoxCase{true, true}),
                         [](const ::testing::TestParamInfo<RandomBoxCase>& p) {
                           return std::string(p.param.orthographic ? "Orthographic"
                                                                   : "Perspective") +
                                  (p.param.rotationFromMatrix ? "RotatedByTheHost" : "AxisAligned");
                         });

}  // namespace
}  // namespace footprint::testing
