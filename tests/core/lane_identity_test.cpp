// The lane kernels against the scalar routines: every instruction set this machine has must give
// the very spans of the scalar form, on random scenes of every item kind under both projections,
// with NaN and infinite inputs, on grids from 1 x 1 to 240 x 135 and 1 x 32767, and on items
// moved to within an ulp of the position where their spans change, where a lane that rounds
// differently would show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "boxes/footprint_box.h"
#include "core/instruction_set.h"
#include "lights/footprint_light.h"
#include "support/fake_host.h"
#include "support/reference_job.h"

namespace footprint {
namespace {

using testing::FakeHost;
using testing::MakeLight;
using testing::ReferenceJob;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every set up to the widest this processor runs, the scalar reference first.
std::vector<InstructionSet> AvailableSets() {
  std::vector<InstructionSet> sets;
  const int32_t widest = static_cast<int32_t>(DetectInstructionSet());
  for (int32_t s = 0; s <= widest; ++s) sets.push_back(static_cast<InstructionSet>(s));
  return sets;
}

const char* Name(InstructionSet s) {
  switch (s) {
    case InstructionSet::kScalar:
      return "scalar";
    case InstructionSet::kSse2:
      return "SSE2";
    case InstructionSet::kAvx2:
      return "AVX2";
    case InstructionSet::kAvx512:
      return "AVX-512";
  }
  return "?";
}

// Puts the set back for the tests that follow.
struct SetGuard {
  InstructionSet saved = gInstructionSet;
  ~SetGuard() { gInstructionSet = saved; }
};

struct Grid {
  int32_t columns, rows;
};
constexpr Grid kGrids[] = {{1, 1}, {16, 9}, {240, 135}, {1, 32767}, {7, 300}, {64, 4}};

// A camera-like view of the grid: view-plane +-t vertically, +-t * aspect across, mapped onto the
// cells; under an orthographic projection the same numbers as view-space extents.
void SetView(ReferenceJob& r, Grid g, bool orthographic, std::mt19937& rng) {
  std::uniform_real_distribution<float> half(0.2f, 1.5f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float t = orthographic ? half(rng) * 10.0f : half(rng);
  const float aspect = static_cast<float>(g.columns) / static_cast<float>(g.rows);
  r.job.orthographic = orthographic ? 1 : 0;
  r.job.viewBottom[0] = -t;
  r.job.viewTop[0] = t;
  r.job.rowStep = 1.0f / static_cast<float>(g.rows);
  r.job.viewScaleOffset[0] = {0.5f / (t * aspect), 0.5f / t, 0.5f, 0.5f};
  r.job.gridScale = {static_cast<float>(g.columns), static_cast<float>(g.rows)};
  r.job.nearPlane = 0.1f;
  r.job.farPlane = 60.0f;
  // A turned view: a rotation from a random unit quaternion, moved back a little.
  float q[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
  const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (float& c : q) c /= n;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  r.job.worldToView[0] =
      float4x4{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0},
               {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
               {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
               {unit(rng), unit(rng), unit(rng) - 5.0f, 1}};
  r.Resize(g.columns, g.rows);
}

// An item of the scene: a light (kind 0 or 2) or a box.
struct Item {
  bool box;
  LightRecord light;
  BoxRecord boxRecord;
  float4 rotation;
};

float Awkward(std::mt19937& rng, float ordinary) {
  switch (rng() % 40) {
    case 0:
      return kNaN;
    case 1:
      return kInf;
    case 2:
      return -kInf;
    case 3:
      return 0.0f;
    case 4:
      return -0.0f;
    case 5:
      return 1e30f;
    default:
      return ordinary;
  }
}

Item RandomItem(std::mt19937& rng, int32_t n) {
  std::uniform_real_distribution<float> lateral(-12.0f, 12.0f);
  std::uniform_real_distribution<float> depth(-40.0f, 8.0f);
  std::uniform_real_distribution<float> size(0.05f, 9.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> angle(0.0f, 190.0f);
  Item item{};
  const auto pick = [&](float v) { return Awkward(rng, v); };
  if (n % 4 == 3) {
    item.box = true;
    std::memset(&item.boxRecord, 0, sizeof item.boxRecord);
    item.boxRecord.center = {pick(lateral(rng)), pick(lateral(rng)), pick(depth(rng))};
    item.boxRecord.extents = {pick(size(rng)), pick(size(rng)), pick(size(rng))};
    item.rotation = {unit(rng), unit(rng), unit(rng), unit(rng)};
    return item;
  }
  item.light =
      MakeLight(n % 4 == 0 ? kLightCone : (n % 4 == 1 ? kLightSphere : kLightCone),
                {pick(lateral(rng)), pick(lateral(rng)), pick(depth(rng))}, pick(size(rng)),
                {pick(unit(rng)), pick(unit(rng)), pick(unit(rng))}, pick(angle(rng)));
  return item;
}

// The whole block and the row range the routine leaves, under one instruction set.
std::vector<RowSpan> RunItem(ReferenceJob& r, const Item& item, InstructionSet set,
                             FakeHost& host) {
  gInstructionSet = set;
  if (item.box) {
    r.boxes = {item.boxRecord};
    r.lights.clear();
    r.job.boxRotationFromMatrix = 1;
    host.rotation = item.rotation;
  } else {
    r.lights = {item.light};
    r.boxes.clear();
  }
  r.ResetIndex();
  if (item.box) {
    FootprintBox(r.job, 0);
  } else if (r.job.orthographic != 0) {
    FootprintOrthographicLight(r.job, 0);
  } else {
    FootprintPerspectiveLight(r.job, 0);
  }
  std::vector<RowSpan> result = r.spans;
  result.push_back(RowSpan{r.job.rowMin, r.job.rowMax});
  return result;
}

// Compares every set with the scalar form on one item; returns the scalar spans.
std::vector<RowSpan> ExpectSameOnEverySet(ReferenceJob& r, const Item& item, FakeHost& host) {
  const std::vector<InstructionSet> sets = AvailableSets();
  const std::vector<RowSpan> scalar = RunItem(r, item, InstructionSet::kScalar, host);
  for (size_t s = 1; s < sets.size(); ++s) {
    EXPECT_EQ(RunItem(r, item, sets[s], host), scalar) << Name(sets[s]);
  }
  return scalar;
}

TEST(LaneKernels, GiveTheScalarSpansOnRandomScenes) {
  SetGuard guard;
  FakeHost host;
  std::mt19937 rng(1207u);
  for (const Grid g : kGrids) {
    for (const bool orthographic : {false, true}) {
      ReferenceJob r;
      SetView(r, g, orthographic, rng);
      const int32_t items = g.rows > 1000 ? 40 : 400;
      for (int32_t n = 0; n < items && !HasFailure(); ++n) {
        const Item item = RandomItem(rng, n);
        SCOPED_TRACE(::testing::Message()
                     << g.columns << " x " << g.rows
                     << (orthographic ? " orthographic" : " perspective") << " item " << n);
        ExpectSameOnEverySet(r, item, host);
      }
      host.calls.clear();
    }
  }
}

// The position coordinate as an integer that grows with the float, so that bisection over it
// ends at two neighbouring floats.
int32_t Ordered(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b < 0 ? INT32_MIN - b : b;
}
float FromOrdered(int32_t o) {
  const int32_t b = o < 0 ? INT32_MIN - o : o;
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Moves an item along x until its scalar spans change between two neighbouring floats: there a
// crossing or a point lies within an ulp of a cell boundary. Both neighbours must give the scalar
// spans on every set.
TEST(LaneKernels, GiveTheScalarSpansWithinAnUlpOfACellBoundary) {
  SetGuard guard;
  FakeHost host;
  std::mt19937 rng(3301u);
  std::uniform_real_distribution<float> step(0.01f, 0.5f);
  int32_t boundaries = 0;
  for (const Grid g : {Grid{16, 9}, Grid{240, 135}}) {
    for (const bool orthographic : {false, true}) {
      ReferenceJob r;
      SetView(r, g, orthographic, rng);
      for (int32_t n = 0; n < 300 && !HasFailure(); ++n) {
        Item item = RandomItem(rng, n);
        float& x = item.box ? item.boxRecord.center.x : item.light.position.x;
        if (!std::isfinite(x)) continue;
        const float start = x;
        const std::vector<RowSpan> before = RunItem(r, item, InstructionSet::kScalar, host);
        x = start + step(rng);
        if (RunItem(r, item, InstructionSet::kScalar, host) == before) continue;
        int32_t low = Ordered(start);
        int32_t high = Ordered(x);
        while (high - low > 1) {
          const int32_t middle = low + (high - low) / 2;
          x = FromOrdered(middle);
          (RunItem(r, item, InstructionSet::kScalar, host) == before ? low : high) = middle;
        }
        for (const int32_t o : {low, high}) {
          x = FromOrdered(o);
          SCOPED_TRACE(::testing::Message() << std::hexfloat << "x " << x);
          ExpectSameOnEverySet(r, item, host);
        }
        ++boundaries;
        host.calls.clear();
      }
    }
  }
  EXPECT_GT(boundaries, 100);
}

}  // namespace
}  // namespace footprint
