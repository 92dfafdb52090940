#include "boxes/footprint_box.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "support/box_examples.h"
#include "support/fake_host.h"
#include "support/random_items.h"
#include "support/reference_job.h"

namespace footprint {
namespace {

using testing::Call;
using testing::ExpandBlock;
using testing::ExpectedBlock;
using testing::FakeHost;
using testing::MakeBox;
using testing::ReferenceJob;

// The reference view (16 x 9 cells over view-plane -1..1) with one box as item 0.
struct BoxScene {
  ReferenceJob r;
  explicit BoxScene(BoxRecord box, bool orthographic = false) : r(orthographic) {
    r.boxes = {box};
    r.ResetIndex();
  }
  void Run() {
    r.ResetIndex();
    FootprintBox(r.job, 0);
  }
};

// The hand-worked scenes, each compared whole, with the row range left in the record and every
// array given back.
TEST(FootprintBox, HandWorkedScenes) {
  for (const testing::BoxExample& c : testing::HandWorkedBoxExamples()) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    BoxScene scene(c.box, c.orthographic);
    scene.Run();
    EXPECT_EQ(scene.r.spans, ExpandBlock(c.expected, scene.r.job.spansPerItem));
    EXPECT_EQ(scene.r.job.rowMin, c.expected.rowRange.first);
    EXPECT_EQ(scene.r.job.rowMax, c.expected.rowRange.last);
    EXPECT_TRUE(host.live.empty());
  }
}

TEST(FootprintBox, OutsideTheDepthRangeTakesAndGivesBackItsArraysOnly) {
  const BoxRecord boxes[] = {
      MakeBox({0, 0, 5}, {1, 1, 1}),           // behind the camera
      MakeBox({0, 0, -0.05f}, {1, 1, 0.04f}),  // between the camera and the near plane
      MakeBox({0, 0, -200}, {1, 1, 1}),        // beyond the far plane
  };
  for (bool nullForEmpty : {false, true}) {
    for (const BoxRecord& box : boxes) {
      FakeHost host;
      host.nullForEmpty = nullForEmpty;
      BoxScene scene(box);
      scene.r.spans.assign(scene.r.spans.size(), RowSpan{3, 4});  // as if reset by the host
      scene.r.job.rowMin = kEmptyFirst;
      scene.r.job.rowMax = kEmptyLast;
      FootprintBox(scene.r.job, 0);

      for (const RowSpan& s : scene.r.spans) EXPECT_EQ(s, (RowSpan{3, 4}));
      EXPECT_EQ(scene.r.job.rowMin, kEmptyFirst);
      EXPECT_EQ(scene.r.job.rowMax, kEmptyLast);
      const std::vector<testing::HostCall> allocations = host.Only(Call::kAllocate);
      ASSERT_EQ(allocations.size(), 3u);
      EXPECT_EQ(allocations[0].size, 96);
      EXPECT_EQ(allocations[1].size, 256);
      EXPECT_EQ(allocations[2].size, 0);
      EXPECT_EQ(host.Only(Call::kFree).size(), 2u + (nullForEmpty ? 0u : 1u));
      EXPECT_EQ(host.Only(Call::kIsDefaultValue).size(), 3u);
      EXPECT_TRUE(host.live.empty());
      EXPECT_TRUE(host.Only(Call::kAbort).empty());
    }
  }
}

// Three arrays per box, 96, 256 and 8 x clipCount bytes, given back newest first.
TEST(FootprintBox, HostCallSequence) {
  // Turned 45 degrees about y, a unit cube's corners lie at (+-1.414, 0) and (0, +-1.414) in
  // x and z, two corners on each of those vertical edges.
  const float4 turnedAboutY{0, 0.38268343f, 0, 0.92387953f};
  const float4 none{0, 0, 0, 1};
  struct Case {
    BoxRecord box;
    float4 rotation;
    float farPlane;
    int64_t hullBytes;
  };
  const Case cases[] = {
      // Eight corners in range.
      {MakeBox({0.1f, 0.05f, -4}, {1, 0.8f, 1}), none, 100, 8 * 8},
      // Four corners in range and the near plane crossing the four edges along z.
      {MakeBox({0.02f, 0.01f, -0.3f}, {0.05f, 0.04f, 0.3f}), none, 100, 8 * 8},
      // Spanning both planes along z: four crossings of each, no corner in range.
      {MakeBox({0, 0, -50}, {1, 1, 60}), none, 100, 8 * 8},
      // The nearest vertical edge (depth 0.086) is in front of the near plane: six corners and
      // the four edges that leave it.
      {MakeBox({0, 0, -1.5f}, {1, 1, 1}), turnedAboutY, 100, 10 * 8},
      // ... and the farthest (depth 2.914) beyond a far plane at 2.5: four corners and eight
      // crossings.
      {MakeBox({0, 0, -1.5f}, {1, 1, 1}), turnedAboutY, 2.5f, 12 * 8},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.rotation = c.rotation;
    BoxScene scene(c.box);
    scene.r.job.boxRotationFromMatrix = 1;
    scene.r.job.farPlane = c.farPlane;
    scene.Run();

    const std::vector<Call> take{Call::kAllocate, Call::kGetTempMemoryHandle,
                                 Call::kAreHandlesPatched};
    const std::vector<Call> giveBack{Call::kIsDefaultValue, Call::kIsTempMemoryHandle,
                                     Call::kRelease, Call::kFree};
    std::vector<Call> expected{Call::kGetRotation};
    for (int n = 0; n < 3; ++n) expected.insert(expected.end(), take.begin(), take.end());
    for (int n = 0; n < 3; ++n) expected.insert(expected.end(), giveBack.begin(), giveBack.end());
    ASSERT_EQ(host.Kinds(), expected);

    const std::vector<testing::HostCall> allocations = host.Only(Call::kAllocate);
    EXPECT_EQ(allocations[0].size, 96);
    EXPECT_EQ(allocations[1].size, 256);
    EXPECT_EQ(allocations[2].size, c.hullBytes);
    for (const testing::HostCall& a : allocations) {
      EXPECT_EQ(a.alignment, 4);
      EXPECT_EQ(a.label, 2);
    }
    const std::vector<testing::HostCall> frees = host.Only(Call::kFree);
    EXPECT_EQ(frees[0].block, allocations[2].block);
    EXPECT_EQ(frees[1].block, allocations[1].block);
    EXPECT_EQ(frees[2].block, allocations[0].block);
    const std::vector<testing::HostCall> releases = host.Only(Call::kRelease);
    EXPECT_EQ(releases[0].handle, FakeHost::IssuedHandle(2));
    EXPECT_EQ(releases[1].handle, FakeHost::IssuedHandle(1));
    EXPECT_EQ(releases[2].handle, FakeHost::IssuedHandle(0));
    EXPECT_TRUE(host.live.empty());
  }
}

// A null block for a non-empty array is never written: the arrays already taken go back and
// the routine aborts with an out-of-memory exception, leaving the block as the driver reset it.
TEST(FootprintBox, NoMemoryAborts) {
  for (int refused = 0; refused < 3; ++refused) {
    SCOPED_TRACE(refused);
    FakeHost host;
    host.nullAtAllocation = refused;
    BoxScene scene(MakeBox({0.1f, 0.05f, -4}, {1, 0.8f, 1}));
    EXPECT_TRUE(host.Aborts([&] { scene.Run(); }));
    EXPECT_EQ(host.abortType, names::kOutOfMemory);
    EXPECT_EQ(host.abortMessage, names::kTempAllocatorNoMemory);
    EXPECT_EQ(host.Only(Call::kAllocate).size(), static_cast<size_t>(refused + 1));
    EXPECT_EQ(host.Only(Call::kFree).size(), static_cast<size_t>(refused));
    EXPECT_EQ(host.Only(Call::kIsDefaultValue).size(), static_cast<size_t>(refused + 1));
    EXPECT_TRUE(host.live.empty());
    EXPECT_EQ(host.calls.back().kind, Call::kAbort);
    for (const RowSpan& s : scene.r.spans) EXPECT_EQ(s, kEmptySpan);
  }
}

// The host's quaternion is used as it comes. (0, 0, 1, 1) is not unit length: it turns the
// box's x and y half sizes (0.2, 0.1) into the diamond (+-0.4, -+0.3), (0, +-0.5), which reaches
// rows 2 to 6; its normalised form would turn the box by 90 degrees, to rows 3 to 5 only.
TEST(FootprintBox, RotationComesFromTheHostUnnormalised) {
  FakeHost host;
  host.rotation = {0, 0, 1, 1};
  BoxRecord box = MakeBox({0, 0, -5}, {0.2f, 0.1f, 0.5f});
  for (int n = 0; n < 16; ++n) (&box.localToWorld.c0.x)[n] = static_cast<float>(n + 1);
  BoxScene scene(box, true);
  scene.r.job.boxRotationFromMatrix = 7;  // any non-zero byte
  scene.Run();

  EXPECT_EQ(host.Kinds().front(), Call::kGetRotation);
  ASSERT_EQ(host.rotationMatrices.size(), 1u);
  EXPECT_EQ(std::memcmp(&host.rotationMatrices[0], &box.localToWorld, 64), 0);
  EXPECT_NE(host.rotationMatrixAddress, &scene.r.boxes[0].localToWorld);
  EXPECT_TRUE(host.rotationResultZeroed);
  // Row 4 (y -1/9..1/9) meets the diamond's left edges between x -0.305 and -0.194 and its
  // right edges between 0.194 and 0.305: columns 5 to 10.
  EXPECT_EQ(scene.r.RowRange(), (RowSpan{2, 6}));
  EXPECT_EQ(scene.r.Row(4), (RowSpan{5, 10}));
}

TEST(FootprintBox, NoRotationQueryWhenTheFlagIsClear) {
  FakeHost host;
  host.rotation = {0, 0, 1, 1};
  BoxRecord box = MakeBox({0, 0, -5}, {0.2f, 0.1f, 0.5f});
  for (int n = 0; n < 16; ++n) (&box.localToWorld.c0.x)[n] = std::nanf("");
  BoxScene scene(box, true);
  scene.Run();
  EXPECT_TRUE(host.Only(Call::kGetRotation).empty());
  // Axis-aligned: x -0.2..0.2 (columns 6 to 9), y -0.1..0.1 (row 4 only).
  EXPECT_EQ(scene.r.spans,
            ExpandBlock(testing::BlockFromRow({4, 4}, 4, {{6, 9}}), scene.r.job.spansPerItem));
}

// Every point of a box that lies clearly inside a cell, clearly within the depth range, must
// be covered. Boxes are random (fixed seed) and turned by random unit quaternions; the points
// are placed in double precision, away from cell boundaries, so rounding cannot decide.
class Conservative : public ::testing::TestWithParam<bool> {};

TEST_P(Conservative, EveryInteriorPointIsCovered) {
  const bool orthographic = GetParam();
  testing::RandomItems random(20240611u);
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  int checked = 0;
  for (int trial = 0; trial < 300; ++trial) {
    FakeHost host;
    const float4 q = random.UnitQuaternion();
    host.rotation = q;
    const float depth = orthographic ? 5.0f : std::exp2(unit() * 3.0f) + 0.5f;
    const float spread = orthographic ? 1.2f : depth;
    const float x = unit() * spread;
    const float y = unit() * spread;
    BoxRecord box = MakeBox({x, y, -depth}, random.Point({0.05f, 0.05f, 0.05f}, {2, 2, 2}));
    BoxScene scene(box, orthographic);
    scene.r.job.boxRotationFromMatrix = 1;
    scene.r.job.nearPlane = 0.5f;
    scene.r.job.farPlane = 6.0f;
    scene.Run();

    for (int sample = 0; sample < 200; ++sample) {
      const double lx = 0.95 * unit() * box.extents.x;
      const double ly = 0.95 * unit() * box.extents.y;
      const double lz = 0.95 * unit() * box.extents.z;
      // v + 2w (q x v) + 2 q x (q x v) for a unit quaternion.
      const double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
      const double dx = qy * lz - qz * ly, dy = qz * lx - qx * lz, dz = qx * ly - qy * lx;
      const double ex = qy * dz - qz * dy, ey = qz * dx - qx * dz, ez = qx * dy - qy * dx;
      const double wx = box.center.x + lx + 2 * qw * dx + 2 * ex;
      const double wy = box.center.y + ly + 2 * qw * dy + 2 * ey;
      const double d = -(box.center.z + lz + 2 * qw * dz + 2 * ez);
      if (d < 0.51 || d > 5.99) continue;
      const double px = orthographic ? wx : wx / d;
      const double py = orthographic ? wy : wy / d;
      const double gx = 16.0 * (px * 0.5 + 0.5);
      const double gy = 9.0 * (py * 0.5 + 0.5);
      if (gx < 0.01 || gx > 15.99 || gy < 0.01 || gy > 8.99) continue;
      if (std::abs(gx - std::round(gx)) < 1e-3 || std::abs(gy - std::round(gy)) < 1e-3) continue;
      const int col = static_cast<int>(std::floor(gx));
      const int row = static_cast<int>(std::floor(gy));
      const RowSpan range = scene.r.RowRange();
      const RowSpan span = scene.r.Row(row);
      EXPECT_TRUE(range.first <= row && row <= range.last) << trial << " row " << row;
      EXPECT_TRUE(span.first <= col && col <= span.last)
          << trial << " row " << row << " col " << col;
      ++checked;
    }
    EXPECT_TRUE(host.live.empty());
  }
  EXPECT_GT(checked, 5000);
}

// The projected points a box leaves in its second array, computed here step by step: the
// corners in the depth range by corner number, then for each edge group, each neighbour in the
// group's order, the crossing of the near plane and then that of the far plane. Boxes deeper
// than the depth range have edges that both planes cut; their two crossings must come in that
// order, near first, on every instruction set.
std::vector<float2> ExpectedClipPoints(const BoxRecord& box, float4 q, const FootprintJob& job,
                                       int& edgesCutTwice) {
  const int edgeGroups[4][4] = {{0, 4, 2, 1}, {3, 7, 1, 2}, {5, 1, 7, 4}, {6, 2, 4, 7}};
  const float4x4& m = job.worldToView[0];
  float3 corners[8];
  std::vector<float2> points;
  auto project = [&](float x, float y, float depth) {
    points.push_back(job.orthographic != 0 ? float2{x, y} : float2{x / depth, y / depth});
  };
  for (int i = 0; i < 8; ++i) {
    const float vx = box.extents.x * ((i & 4) != 0 ? 1.0f : -1.0f);
    const float vy = box.extents.y * ((i & 2) != 0 ? 1.0f : -1.0f);
    const float vz = box.extents.z * ((i & 1) != 0 ? 1.0f : -1.0f);
    const float dx = (q.y * vz) - (q.z * vy), dy = (q.z * vx) - (q.x * vz),
                dz = (q.x * vy) - (q.y * vx);
    const float tx = dx + dx, ty = dy + dy, tz = dz + dz;
    const float rx = (vx + (q.w * tx)) + ((q.y * tz) - (q.z * ty));
    const float ry = (vy + (q.w * ty)) + ((q.z * tx) - (q.x * tz));
    const float rz = (vz + (q.w * tz)) + ((q.x * ty) - (q.y * tx));
    const float px = box.center.x + rx, py = box.center.y + ry, pz = box.center.z + rz;
    const float ex = m.c3.x + ((m.c2.x * pz) + ((m.c0.x * px) + (m.c1.x * py)));
    const float ey = m.c3.y + ((m.c2.y * pz) + ((m.c0.y * px) + (m.c1.y * py)));
    const float ez = m.c3.z + ((m.c2.z * pz) + ((m.c0.z * px) + (m.c1.z * py)));
    corners[i] = {ex, ey, -ez};
    if (-ez >= job.nearPlane && -ez <= job.farPlane) project(ex, ey, -ez);
  }
  for (const auto& group : edgeGroups) {
    const float3 a = corners[group[0]];
    for (int k = 1; k < 4; ++k) {
      const float3 n = corners[group[k]];
      const auto cut = [&](float plane) { return (a.z < plane) != (n.z < plane); };
      edgesCutTwice += cut(job.nearPlane) && cut(job.farPlane) ? 1 : 0;
      for (const float plane : {job.nearPlane, job.farPlane}) {
        if ((a.z < plane) == (n.z < plane)) continue;
        const float s = (plane - a.z) / (n.z - a.z);
        project(a.x + ((n.x - a.x) * s), a.y + ((n.y - a.y) * s), a.z + ((n.z - a.z) * s));
      }
    }
  }
  return points;
}

// The outline walked over those points by gift wrapping from the first point of least x.
std::vector<float2> ExpectedHull(const std::vector<float2>& points) {
  const int32_t count = static_cast<int32_t>(points.size());
  std::vector<float2> hull;
  if (count == 0) return hull;
  int32_t start = 0;
  for (int32_t m = 1; m < count; ++m) {
    if (points[static_cast<size_t>(start)].x > points[static_cast<size_t>(m)].x) start = m;
  }
  int32_t current = start;
  for (int32_t l = 0;; ++l) {
    const float2 p = points[static_cast<size_t>(current)];
    hull.push_back(p);
    int32_t candidate = 0;
    float2 j{points[0].x - p.x, points[0].y - p.y};
    for (int32_t m = 0; m < count; ++m) {
      const float2 k{points[static_cast<size_t>(m)].x - p.x,
                     points[static_cast<size_t>(m)].y - p.y};
      if (candidate == current) {
        candidate = m;
        j = k;
        continue;
      }
      const float c = (j.x * k.y) - (j.y * k.x);
      if (c > 0.0f || (c == 0.0f && ((k.x * k.x) + (k.y * k.y)) > ((j.x * j.x) + (j.y * j.y)))) {
        candidate = m;
        j = k;
      }
    }
    if (candidate == start || l + 1 >= count) break;
    current = candidate;
  }
  return hull;
}

TEST(FootprintBox, ClipPointsComeNearBeforeFarOnEveryInstructionSet) {
  const InstructionSet saved = gInstructionSet;
  testing::RandomItems random(4100u);
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  int bothPlanes = 0;
  for (const InstructionSet set : {InstructionSet::kScalar, InstructionSet::kSse2}) {
    gInstructionSet = set;
    for (int trial = 0; trial < 400; ++trial) {
      const bool orthographic = trial % 2 == 1;
      FakeHost host;
      host.rotation = random.Quaternion();
      // A depth range of 0.06 units and boxes up to a unit deep: many edges cross both planes.
      const BoxRecord box = MakeBox(
          {unit() * 0.3f, unit() * 0.3f, -0.5f + unit() * 0.2f},
          {0.05f + std::fabs(unit()), 0.05f + std::fabs(unit()), 0.05f + std::fabs(unit())});
      BoxScene scene(box, orthographic);
      scene.r.job.boxRotationFromMatrix = 1;
      scene.r.job.nearPlane = 0.47f;
      scene.r.job.farPlane = 0.53f;
      scene.Run();

      const std::vector<float2> expected =
          ExpectedClipPoints(box, host.rotation, scene.r.job, bothPlanes);
      const std::vector<testing::HostCall> frees = host.Only(Call::kFree);
      ASSERT_EQ(frees.size(), 3u);
      const std::vector<uint8_t>& clip = frees[1].contents;  // the second array, given back second
      ASSERT_EQ(clip.size(), 32 * sizeof(float2));
      std::vector<float2> held(expected.size());
      // memcpy may not take the null data of an empty vector, even for no bytes.
      if (!held.empty()) std::memcpy(held.data(), clip.data(), held.size() * sizeof(float2));
      for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(std::bit_cast<uint64_t>(held[n]), std::bit_cast<uint64_t>(expected[n]))
            << "set " << static_cast<int>(set) << ", trial " << trial << ", point " << n;
      }
      const std::vector<float2> hull = ExpectedHull(expected);
      ASSERT_EQ(frees[0].contents.size(), expected.size() * sizeof(float2));
      std::vector<float2> walked(hull.size());
      if (!walked.empty()) {
        std::memcpy(walked.data(), frees[0].contents.data(), walked.size() * sizeof(float2));
      }
      for (size_t n = 0; n < hull.size(); ++n) {
        EXPECT_EQ(std::bit_cast<uint64_t>(walked[n]), std::bit_cast<uint64_t>(hull[n]))
            << "set " << static_cast<int>(set) << ", trial " << trial << ", hull point " << n;
      }
    }
  }
  gInstructionSet = saved;
  EXPECT_GT(bothPlanes, 20);
}

std::string ProjectionName(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "Orthographic" : "Perspective";
}

INSTANTIATE_TEST_SUITE_P(Projections, Conservative, ::testing::Bool(), ProjectionName);

}  // namespace
}  // namespace footprint
