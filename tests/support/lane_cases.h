// What the lane-identity tests share: random items of every kind on grids from 1 x 1 to
// 240 x 135 and 1 x 32767, ways of running one item (the whole routine, or one pass of it alone)
// under one instruction set, and the two checks every set must pass against the scalar form: on
// random items, and on items moved to within an ulp of the position where their spans change,
// where a lane that rounds differently would show. The tables of cases live beside the
// routines they test (tests/lights, tests/boxes, tests/core for items of every kind).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "boxes/footprint_box.h"
#include "core/instruction_set.h"
#include "core/marking.h"
#include "lights/footprint_light.h"
#include "lights/orthographic_cone_lines.h"
#include "lights/orthographic_cone_outline.h"
#include "lights/orthographic_light.h"
#include "lights/perspective_cone_lines.h"
#include "lights/perspective_cone_outline.h"
#include "lights/perspective_light.h"
#include "support/fake_host.h"
#include "support/random_items.h"
#include "support/reference_job.h"

namespace footprint::testing {

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Every set up to the widest this processor runs, the scalar reference first.
inline std::vector<InstructionSet> AvailableSets() {
  std::vector<InstructionSet> sets;
  const int32_t widest = static_cast<int32_t>(DetectInstructionSet());
  for (int32_t s = 0; s <= widest; ++s) sets.push_back(static_cast<InstructionSet>(s));
  return sets;
}

inline const char* Name(InstructionSet s) {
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
inline constexpr Grid kGrids[] = {{1, 1}, {16, 9}, {240, 135}, {1, 32767}, {7, 300}, {64, 4}};

// A camera-like view of the grid: view-plane +-t vertically, +-t * aspect across, mapped onto the
// cells; under an orthographic projection the same numbers as view-space extents.
inline void SetView(ReferenceJob& r, Grid g, bool orthographic, RandomItems& random) {
  const float half = random.Uniform(0.2f, 1.5f);
  const float t = orthographic ? half * 10.0f : half;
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
  const float4 turn = random.UnitQuaternion();
  const float3 shift = random.Point({-1, -1, -6}, {1, 1, -4});
  r.job.worldToView[0] = tools::RotationMatrix(turn, shift);
  r.Resize(g.columns, g.rows);
}

// An item of the scene: a light (kind 0 or 2) or a box.
struct Item {
  bool box;
  LightRecord light;
  BoxRecord boxRecord;
  float4 rotation;
};

inline float Awkward(RandomItems& random, float ordinary) {
  switch (random.Below(40)) {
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

inline Item RandomItem(RandomItems& random, int32_t n) {
  const auto lateral = [&] { return random.Uniform(-12.0f, 12.0f); };
  const auto depth = [&] { return random.Uniform(-40.0f, 8.0f); };
  const auto size = [&] { return random.Uniform(0.05f, 9.0f); };
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  const auto angle = [&] { return random.Uniform(0.0f, 190.0f); };
  Item item{};
  const auto pick = [&](float v) { return Awkward(random, v); };
  if (n % 4 == 3) {
    item.box = true;
    std::memset(&item.boxRecord, 0, sizeof item.boxRecord);
    item.boxRecord.center = {pick(lateral()), pick(lateral()), pick(depth())};
    item.boxRecord.extents = {pick(size()), pick(size()), pick(size())};
    item.rotation = random.Quaternion();
    return item;
  }
  item.light = MakeLight(n % 4 == 0 ? kLightCone : (n % 4 == 1 ? kLightSphere : kLightCone),
                         {pick(lateral()), pick(lateral()), pick(depth())}, pick(size()),
                         {pick(unit()), pick(unit()), pick(unit())}, pick(angle()));
  return item;
}

// A cone of any opening, from closed and nearly closed through ordinary to (nearly) flat and
// beyond, with axes that are random or lie along a view axis (in a view that is not turned), and
// now and then a NaN or infinite field.
inline Item RandomCone(RandomItems& random) {
  const auto lateral = [&] { return random.Uniform(-12.0f, 12.0f); };
  const auto depth = [&] { return random.Uniform(-40.0f, 8.0f); };
  const auto size = [&] { return random.Uniform(0.05f, 9.0f); };
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  const auto between = [&](float low, float high) { return random.Uniform(low, high); };
  float angle = 0.0f;
  switch (random.Below(12)) {
    case 0:
      angle = 0.0f;
      break;
    case 1:
      angle = between(0.0f, 0.01f);
      break;
    case 2:
      angle = between(0.01f, 10.0f);
      break;
    case 3:
    case 4:
    case 5:
      angle = between(10.0f, 120.0f);
      break;
    case 6:
      angle = between(120.0f, 178.0f);
      break;
    case 7:
      angle = between(178.0f, 180.0f);
      break;
    case 8:
      angle = between(180.0f, 400.0f);
      break;
    case 9:
      angle = -between(0.0f, 90.0f);
      break;
    default:
      angle = Awkward(random, between(0.0f, 180.0f));
      break;
  }
  float3 axis{unit(), unit(), unit()};
  switch (random.Below(8)) {
    case 0:
      axis = {random.Below(2) != 0 ? 1.0f : -1.0f, 0.0f, 0.0f};
      break;
    case 1:
      axis = {0.0f, random.Below(2) != 0 ? 1.0f : -1.0f, 0.0f};
      break;
    case 2:
      axis = {0.0f, 0.0f, random.Below(2) != 0 ? 1.0f : -1.0f};
      break;
    case 3:
      axis = {0.0f, 0.0f, 0.0f};
      break;
    case 4:
      axis = {0.0f, 1e-4f * unit(), random.Below(2) != 0 ? 1.0f : -1.0f};
      break;
    default:
      break;
  }
  float range = size();
  switch (random.Below(10)) {
    case 0:
      range = 0.0f;
      break;
    case 1:
      range = between(20.0f, 200.0f);  // reaches past the far plane, or around the eye
      break;
    default:
      break;
  }
  const auto pick = [&](float v) { return random.Below(4) == 0 ? Awkward(random, v) : v; };
  Item item{};
  item.light = MakeLight(kLightCone, {pick(lateral()), pick(lateral()), pick(depth())}, pick(range),
                         {pick(axis.x), pick(axis.y), pick(axis.z)}, angle);
  return item;
}

// The whole block and the row range the routine leaves, under one instruction set.
inline std::vector<RowSpan> RunItem(ReferenceJob& r, const Item& item, InstructionSet set,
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

// A way of running one item: `run(r, item, set)` gives the spans it leaves under that set.
// RunWholeItem runs the item's routine; RunConeLinePass below runs a cone's own row-line pass
// alone.
struct RunWholeItem {
  FakeHost& host;
  std::vector<RowSpan> operator()(ReferenceJob& r, const Item& item, InstructionSet set) const {
    host.calls.clear();
    return RunItem(r, item, set, host);
  }
};

// A cone's own row-line pass alone, over every row line of the grid, with nothing else marked:
// here no point and no crossing of the ball can hide a crossing of the cone's outline that a lane
// puts in another cell. The light is read as the routine reads it (a cone wide enough to be
// marked as its ball included) and the frame comes from the outline routine, whose marks are
// cleared.
struct RunConeLinePass {
  std::vector<RowSpan> operator()(ReferenceJob& r, const Item& item, InstructionSet set) const {
    FootprintJob& job = r.job;
    r.ResetIndex();
    const int16_t lastRow = static_cast<int16_t>(job.gridSize.y - 1);
    if (job.orthographic != 0) {
      bool isCone = false;
      const OrthographicLight light = ReadOrthographicLight(job, item.light, isCone);
      OrthographicConeFrame cone{};
      MarkOrthographicConeOutline(job, light, cone);
      r.ResetIndex();
      job.rowMin = 0;
      job.rowMax = lastRow;
      gInstructionSet = set;
      ScanOrthographicConeLines(job, light, cone);
    } else {
      bool isCone = false;
      const PerspectiveLight light = ReadPerspectiveLight(job, item.light, isCone);
      PerspectiveConeFrame cone{};
      MarkPerspectiveConeOutline(job, light, cone);
      r.ResetIndex();
      job.rowMin = 0;
      job.rowMax = lastRow;
      gInstructionSet = set;
      ScanPerspectiveConeLines(job, light, cone);
    }
    return r.spans;
  }
};

// A cone's own outline points alone (the outline routine's marks, before any row line), with the
// row range they leave: here a point of the base circle or an end of a silhouette edge that a
// lane puts in another cell shows, where in the whole item a row line would cover it.
struct RunConeOutlinePoints {
  std::vector<RowSpan> operator()(ReferenceJob& r, const Item& item, InstructionSet set) const {
    FootprintJob& job = r.job;
    gInstructionSet = set;
    r.ResetIndex();
    bool isCone = false;
    if (job.orthographic != 0) {
      const OrthographicLight light = ReadOrthographicLight(job, item.light, isCone);
      OrthographicConeFrame cone{};
      MarkOrthographicConeOutline(job, light, cone);
    } else {
      const PerspectiveLight light = ReadPerspectiveLight(job, item.light, isCone);
      PerspectiveConeFrame cone{};
      MarkPerspectiveConeOutline(job, light, cone);
    }
    std::vector<RowSpan> result = r.spans;
    result.push_back(RowSpan{job.rowMin, job.rowMax});
    return result;
  }
};

// Compares every set with the scalar form on one item; returns the scalar spans.
template <typename Run>
inline std::vector<RowSpan> ExpectSameOnEverySet(ReferenceJob& r, const Item& item, Run run) {
  const std::vector<InstructionSet> sets = AvailableSets();
  const std::vector<RowSpan> scalar = run(r, item, InstructionSet::kScalar);
  for (size_t s = 1; s < sets.size(); ++s) {
    EXPECT_EQ(run(r, item, sets[s]), scalar) << Name(sets[s]);
  }
  return scalar;
}

// Keeps the view's position but not its turn, so that axes along the world's axes lie along the
// view's and the cone routines take their special cases.
inline void StraightenView(ReferenceJob& r) {
  float4x4& m = r.job.worldToView[0];
  m.c0 = {1, 0, 0, 0};
  m.c1 = {0, 1, 0, 0};
  m.c2 = {0, 0, 1, 0};
}

// A box of every kind: ordinary, flat (an extent of zero or far below the others), huge (half
// sizes up to 1e9, the sizes engines give unbounded volumes), reaching past the far plane or
// behind the eye, turned by a unit, an unnormalised, the identity or a NaN quaternion, and now
// and then with a NaN or infinite field.
inline Item RandomBox(RandomItems& random, int32_t) {
  const auto lateral = [&] { return random.Uniform(-12.0f, 12.0f); };
  const auto depth = [&] { return random.Uniform(-75.0f, 8.0f); };
  const auto size = [&] { return random.Uniform(0.05f, 9.0f); };
  const auto pick = [&](float v) { return random.Below(4) == 0 ? Awkward(random, v) : v; };
  Item item{};
  item.box = true;
  std::memset(&item.boxRecord, 0, sizeof item.boxRecord);
  item.boxRecord.center = {pick(lateral()), pick(lateral()), pick(depth())};
  float3 extents{size(), size(), size()};
  switch (random.Below(6)) {
    case 0:
      extents.y = 0.0f;
      break;
    case 1:
      extents.z = extents.x * 1e-6f;
      break;
    case 2:
      extents = {1e9f * size(), 1e6f * size(), 1e8f * size()};
      break;
    default:
      break;
  }
  item.boxRecord.extents = {pick(extents.x), pick(extents.y), pick(extents.z)};
  switch (random.Below(6)) {
    case 0:
      item.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
      break;
    case 1:
      item.rotation = {kNaN, 0.0f, 0.0f, 1.0f};
      break;
    default:
      item.rotation = random.Quaternion();
      break;
  }
  return item;
}

// The position coordinate as an integer that grows with the float, so that bisection over it
// ends at two neighbouring floats.
inline int32_t Ordered(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b < 0 ? INT32_MIN - b : b;
}
inline float FromOrdered(int32_t o) {
  const int32_t b = o < 0 ? INT32_MIN - o : o;
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Column 0 begins at view-plane x = 0. With the usual offset of half the grid, a crossing near
// the centre of the view loses its last bits when the offset is added, and a lane that rounds
// it differently would go unseen there; without an offset every bit of it reaches the cell.
inline void AnchorColumnsAtTheCentre(ReferenceJob& r) {
  r.job.viewScaleOffset[0].x *= 2.0f;
  r.job.viewScaleOffset[0].z = 0.0f;
}

// Moves one coordinate of an item (chosen by `coordinate`) until its scalar spans change between
// two neighbouring floats: there a crossing or a point lies within an ulp of a cell boundary.
// Both neighbours must give the scalar spans on every set. Returns how many boundaries it found.
template <typename Run, typename MakeItem, typename Coordinate>
int32_t CheckCellBoundaries(RandomItems& random, bool straight, bool anchored, int32_t count,
                            Run run, MakeItem makeItem, Coordinate coordinate) {
  const auto step = [&] { return random.Uniform(0.01f, 0.5f); };
  int32_t boundaries = 0;
  for (const Grid g : {Grid{16, 9}, Grid{240, 135}}) {
    for (const bool orthographic : {false, true}) {
      ReferenceJob r;
      SetView(r, g, orthographic, random);
      if (straight) StraightenView(r);
      if (anchored) AnchorColumnsAtTheCentre(r);
      for (int32_t n = 0; n < count && !::testing::Test::HasFailure(); ++n) {
        Item item = makeItem(random, n);
        float& x = coordinate(item);
        if (!std::isfinite(x)) continue;
        const float start = x;
        const std::vector<RowSpan> before = run(r, item, InstructionSet::kScalar);
        x = start + step();
        if (run(r, item, InstructionSet::kScalar) == before) continue;
        int32_t low = Ordered(start);
        int32_t high = Ordered(x);
        while (high - low > 1) {
          const int32_t middle = low + (high - low) / 2;
          x = FromOrdered(middle);
          (run(r, item, InstructionSet::kScalar) == before ? low : high) = middle;
        }
        for (const int32_t o : {low, high}) {
          x = FromOrdered(o);
          SCOPED_TRACE(::testing::Message() << g.columns << " x " << g.rows
                                            << (orthographic ? " orthographic" : " perspective")
                                            << " item " << n << std::hexfloat << " at " << x);
          ExpectSameOnEverySet(r, item, run);
        }
        ++boundaries;
      }
    }
  }
  return boundaries;
}

// The light's other row-line pass alone, over every row line of the grid, with nothing else
// marked: the ball's pass under a perspective projection, the section circles' under an
// orthographic one. A crossing that a cone's angle test keeps or drops lies on the edge of its
// spherical cap, where nothing of the cone's own outline stands beside it here.
struct RunLightLinePass {
  std::vector<RowSpan> operator()(ReferenceJob& r, const Item& item, InstructionSet set) const {
    FootprintJob& job = r.job;
    gInstructionSet = set;
    r.ResetIndex();
    job.rowMin = 0;
    job.rowMax = static_cast<int16_t>(job.gridSize.y - 1);
    bool isCone = false;
    if (job.orthographic != 0) {
      const OrthographicLight light = ReadOrthographicLight(job, item.light, isCone);
      SectionPlane planes[3];
      SetUpSectionPlanes(job, light, planes);
      ScanOrthographicBallLines(job, light, isCone, planes);
    } else {
      const PerspectiveLight light = ReadPerspectiveLight(job, item.light, isCone);
      ScanPerspectiveBallLines(job, light, isCone);
    }
    return r.spans;
  }
};

// Cones of every kind and, every other item, the sphere of the same position and range.
inline Item RandomLight(RandomItems& random, int32_t n) {
  Item item = RandomCone(random);
  if (n % 2 != 0) item.light.kind = kLightSphere;
  return item;
}

// Every test below runs one way of running items (a whole item, or one pass of it alone) on
// items from one generator and compares every set with the scalar form.
using RunItemFn = std::function<std::vector<RowSpan>(ReferenceJob&, const Item&, InstructionSet)>;
using MakeItemFn = std::function<Item(RandomItems&, int32_t)>;

enum class Runner { kWholeItem, kConeOutlinePoints, kConeLinePass, kLightLinePass };

inline RunItemFn MakeRunner(Runner runner, FakeHost& host) {
  switch (runner) {
    case Runner::kWholeItem:
      return RunWholeItem{host};
    case Runner::kConeOutlinePoints:
      return RunConeOutlinePoints{};
    case Runner::kConeLinePass:
      return RunConeLinePass{};
    case Runner::kLightLinePass:
      return RunLightLinePass{};
  }
  return RunWholeItem{host};
}

inline Item AnyCone(RandomItems& random, int32_t) {
  return RandomCone(random);
}

// On random items, on every grid and both projections, in a view that is turned and, where
// `straightToo`, also in one that is not (there axes along the world's axes lie along the
// view's, and the cone routines take their special cases).
struct RandomCase {
  const char* name;
  uint32_t seed;
  Runner runner;
  MakeItemFn makeItem;
  bool straightToo;
  int32_t count;  // items per grid; a tenth of that on the 1 x 32767 grid
};

inline void PrintTo(const RandomCase& c, std::ostream* os) {
  *os << c.name;
}

// Which coordinate of an item a sweep moves.
enum class Coordinate {
  kPositionX,  // a light's position or a box's centre, across
  kBoxDepth,
  kBoxExtentY,
  kForwardX,
  kForwardY,
  kConeAngle
};

inline float& CoordinateOf(Item& item, Coordinate c) {
  switch (c) {
    case Coordinate::kPositionX:
      return item.box ? item.boxRecord.center.x : item.light.position.x;
    case Coordinate::kBoxDepth:
      return item.boxRecord.center.z;
    case Coordinate::kBoxExtentY:
      return item.boxRecord.extents.y;
    case Coordinate::kForwardX:
      return item.light.forward.x;
    case Coordinate::kForwardY:
      return item.light.forward.y;
    case Coordinate::kConeAngle:
      return item.light.coneAngle;
  }
  return item.light.position.x;
}

// One run of CheckCellBoundaries: in a straight or a turned view, with the columns anchored at
// the centre or not, moving one coordinate.
struct Sweep {
  bool straight, anchored;
  Coordinate coordinate;
};

// Items moved to within an ulp of a cell boundary by the sweeps, in order: one grouping of a
// product or sum other than the scalar step's moves some of them across.
struct BoundaryCase {
  const char* name;
  uint32_t seed;
  Runner runner;
  MakeItemFn makeItem;
  int32_t count;  // items per sweep, grid and projection
  std::vector<Sweep> sweeps;
  int32_t leastBoundaries;
};

inline void PrintTo(const BoundaryCase& c, std::ostream* os) {
  *os << c.name;
}

// The three coordinates of a cone's own outline (across, its axis, its opening) in every
// combination of straight and anchored, straight outermost.
inline std::vector<Sweep> ConeSweeps(Coordinate axis, bool anchoredToo) {
  std::vector<Sweep> sweeps;
  for (const bool straight : {false, true}) {
    for (const bool anchored : {false, true}) {
      if (anchored && !anchoredToo) continue;
      for (const Coordinate c : {Coordinate::kPositionX, axis, Coordinate::kConeAngle}) {
        sweeps.push_back({straight, anchored, c});
      }
    }
  }
  return sweeps;
}

// Every set against the scalar form on the items of one random case.
inline void ExpectEverySetOnRandomItems(const RandomCase& c) {
  SetGuard guard;
  FakeHost host;
  const RunItemFn run = MakeRunner(c.runner, host);
  RandomItems random(c.seed);
  for (const Grid g : kGrids) {
    for (const bool orthographic : {false, true}) {
      for (const bool turned : {false, true}) {
        if (!turned && !c.straightToo) continue;
        ReferenceJob r;
        SetView(r, g, orthographic, random);
        if (!turned) StraightenView(r);
        const int32_t items = g.rows > 1000 ? c.count / 10 : c.count;
        for (int32_t n = 0; n < items && !::testing::Test::HasFailure(); ++n) {
          const Item item = c.makeItem(random, n);
          SCOPED_TRACE(::testing::Message() << g.columns << " x " << g.rows
                                            << (orthographic ? " orthographic" : " perspective")
                                            << (turned ? " turned" : " straight") << " item " << n);
          ExpectSameOnEverySet(r, item, run);
        }
        host.calls.clear();
      }
    }
  }
}

// Every set against the scalar form on the items one boundary case moves to a cell boundary.
inline void ExpectEverySetWithinAnUlp(const BoundaryCase& c) {
  SetGuard guard;
  FakeHost host;
  const RunItemFn run = MakeRunner(c.runner, host);
  RandomItems random(c.seed);
  int32_t boundaries = 0;
  for (const Sweep& sweep : c.sweeps) {
    boundaries += CheckCellBoundaries(
        random, sweep.straight, sweep.anchored, c.count, run, c.makeItem,
        [&sweep](Item& item) -> float& { return CoordinateOf(item, sweep.coordinate); });
  }
  EXPECT_GT(boundaries, c.leastBoundaries);
}

}  // namespace footprint::testing
