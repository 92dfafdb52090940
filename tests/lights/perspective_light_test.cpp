#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lights/footprint_light.h"
#include "support/light_examples.h"
#include "support/random_items.h"
#include "support/reference_job.h"

namespace footprint {
namespace {

using testing::ConeLight;
using testing::ExpandBlock;
using testing::ExpectedBlock;
using testing::LightExample;
using testing::MakeLight;
using testing::ReferenceJob;
using testing::SameRows;
using testing::SphereLight;
using tools::Point3;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<RowSpan> RunLight(ReferenceJob& r, const LightRecord& light) {
  r.lights = {light};
  r.ResetIndex();
  FootprintPerspectiveLight(r.job, 0);
  return r.spans;
}

std::vector<RowSpan> RunLight(const LightRecord& light) {
  ReferenceJob r;
  return RunLight(r, light);
}

std::string ExampleName(const ::testing::TestParamInfo<LightExample>& param) {
  return param.param.name;
}

class ReferenceViewExample : public ::testing::TestWithParam<LightExample> {};

TEST_P(ReferenceViewExample, GivesTheExactBlock) {
  const LightExample& c = GetParam();
  ReferenceJob r;
  r.job.nearPlane = c.nearPlane;
  r.job.farPlane = c.farPlane;
  EXPECT_EQ(RunLight(r, c.light), ExpandBlock(c.expected, r.job.spansPerItem));
}

INSTANTIATE_TEST_SUITE_P(Spheres, ReferenceViewExample,
                         ::testing::ValuesIn(testing::PerspectiveSphereExamples()), ExampleName);

INSTANTIATE_TEST_SUITE_P(Cones, ReferenceViewExample,
                         ::testing::ValuesIn(testing::PerspectiveConeExamples()), ExampleName);

// A light of any kind but 0 and 2 is skipped before anything is written: element 0 stays as the
// driver reset it, although the same light as a sphere would cover rows 3 to 5.
TEST(PerspectiveLight, SkipsOtherKinds) {
  for (const int32_t kind : {1, 3, 6, -1, 0x10, 0x12, INT32_MIN}) {
    const std::vector<RowSpan> spans = RunLight(MakeLight(kind, {0, 0, -10}, 2, {0, 0, -1}, 60));
    for (const RowSpan& s : spans) EXPECT_EQ(s, kEmptySpan) << "kind " << kind;
  }
}

// Whatever the light, the block holds a row range within the grid (or empty), column spans
// within -1..columns (or empty) and nothing beyond element rows.
void ExpectWellFormed(const std::vector<RowSpan>& spans, int32_t columns, int32_t rows) {
  const RowSpan range = spans[0];
  if (!(range == kEmptySpan)) {
    EXPECT_LE(0, range.first);
    EXPECT_LE(range.first, range.last);
    EXPECT_LE(range.last, rows - 1);
  }
  for (int32_t r = 0; r < rows; ++r) {
    const RowSpan s = spans[static_cast<size_t>(1 + r)];
    if (s == kEmptySpan) continue;
    EXPECT_LE(-1, s.first) << "row " << r;
    EXPECT_LE(s.first, s.last) << "row " << r;
    EXPECT_LE(s.last, columns) << "row " << r;
  }
  for (size_t i = static_cast<size_t>(rows) + 1; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i], kEmptySpan) << "element " << i;
  }
}

struct DegenerateCase {
  const char* name;
  LightRecord light;
};

void PrintTo(const DegenerateCase& c, std::ostream* os) {
  *os << c.name;
}

std::string DegenerateName(const ::testing::TestParamInfo<DegenerateCase>& param) {
  return param.param.name;
}

class DegenerateLight : public ::testing::TestWithParam<DegenerateCase> {};

// Two spare elements after the rows catch a write past the last row.
TEST_P(DegenerateLight, StaysWithinTheGridAsSphereAndCone) {
  for (const int32_t kind : {kLightSphere, kLightCone}) {
    LightRecord light = GetParam().light;
    light.kind = kind;
    ReferenceJob r;
    r.job.spansPerItem = r.job.gridSize.y + 3;
    r.spans.assign(static_cast<size_t>(r.job.spansPerItem), kEmptySpan);
    SCOPED_TRACE(kind == kLightSphere ? "sphere" : "cone");
    ExpectWellFormed(RunLight(r, light), r.job.gridSize.x, r.job.gridSize.y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    NonFinite, DegenerateLight,
    ::testing::Values(
        DegenerateCase{"NaNPositionX", MakeLight(0, {kNaN, 0, -10}, 2, {0, 0, -1}, 60)},
        DegenerateCase{"NaNPositionZ", MakeLight(0, {0, 0, kNaN}, 2, {0, 0, -1}, 60)},
        DegenerateCase{"InfinitePositionX", MakeLight(0, {kInf, 0, -10}, 2, {1, 0, 0}, 60)},
        DegenerateCase{"NegInfinitePositionY", MakeLight(0, {0, -kInf, -10}, 2, {0, 1, 0}, 60)},
        DegenerateCase{"InfiniteDepth", MakeLight(0, {0, 0, -kInf}, 2, {0, 0, -1}, 60)},
        DegenerateCase{"InfiniteDepthBehind", MakeLight(0, {0, 0, kInf}, 2, {0, 0, -1}, 60)},
        DegenerateCase{"AllInfinite", MakeLight(0, {kInf, kInf, -kInf}, kInf, {kInf, 0, 0}, kInf)},
        DegenerateCase{"NaNRange", MakeLight(0, {0, 0, -10}, kNaN, {0, 0, -1}, 60)},
        DegenerateCase{"InfiniteRange", MakeLight(0, {0, 0, -10}, kInf, {1, 0, 0}, 60)},
        DegenerateCase{"NegativeRange", MakeLight(0, {0, 0, -10}, -3, {1, 0, 0}, 60)},
        DegenerateCase{"HugeRange", MakeLight(0, {0, 0, -10}, 1e30f, {0, 1, 0}, 60)},
        DegenerateCase{"NaNAngle", MakeLight(0, {0, 0, -10}, 5, {1, 0, 0}, kNaN)},
        DegenerateCase{"InfiniteAngle", MakeLight(0, {0, 0, -10}, 5, {1, 0, 0}, kInf)},
        DegenerateCase{"HugeAngle", MakeLight(0, {0, 0, -10}, 5, {1, 0, 0}, 1e30f)},
        DegenerateCase{"NaNForward", MakeLight(0, {0, 0, -10}, 5, {kNaN, 0, 0}, 60)},
        DegenerateCase{"InfiniteForward", MakeLight(0, {0, 0, -10}, 5, {kInf, 1, 0}, 60)},
        DegenerateCase{"TinyForward", MakeLight(0, {0, 0, -10}, 5, {1e-30f, 0, 0}, 60)},
        DegenerateCase{"HugeForward", MakeLight(0, {0, 0, -10}, 5, {1e30f, 1e30f, 0}, 60)},
        DegenerateCase{"ZeroForward", MakeLight(0, {1, 1, -10}, 5, {0, 0, 0}, 60)},
        DegenerateCase{"AngleZero", MakeLight(0, {1, 1, -10}, 5, {0.3f, 0.2f, -1}, 0)},
        DegenerateCase{"Angle180", MakeLight(0, {1, 1, -10}, 5, {0.3f, 0.2f, -1}, 180)},
        DegenerateCase{"Angle360", MakeLight(0, {1, 1, -10}, 5, {0.3f, 0.2f, -1}, 360)},
        DegenerateCase{"NegativeAngle", MakeLight(0, {1, 1, -10}, 5, {0.3f, 0.2f, -1}, -60)},
        DegenerateCase{"ApexAtTheEye", MakeLight(0, {0, 0, 0}, 5, {0, 0, -1}, 60)},
        DegenerateCase{"ApexOnNearPlane", MakeLight(0, {0.01f, 0, -0.1f}, 5, {0, 0, -1}, 60)},
        DegenerateCase{"BaseThroughTheEye", MakeLight(0, {0, 0, -5}, 10, {0, 0, 1}, 120)},
        DegenerateCase{"EyeOnTheLateralSurface", MakeLight(0, {0, -5, -5}, 20, {0, 1, 1}, 0)}),
    DegenerateName);

// Arbitrary bit patterns (NaNs, infinities, denormals, huge values) in every field the routine
// reads, and in the view matrix: no crash, no undefined behaviour, spans within bounds.
TEST(PerspectiveLight, ArbitraryBitsStayWithinTheGrid) {
  testing::RandomItems random(99u);
  const auto anyFloat = [&] { return std::bit_cast<float>(random.Bits()); };
  const auto ordinary = [&] { return random.Uniform(-30.0f, 30.0f); };
  for (int32_t i = 0; i < 4000; ++i) {
    ReferenceJob r;
    // Half the cases keep the view and vary only the light, half also scramble the matrix.
    if (i % 2 == 1) {
      float* m = &r.job.worldToView[0].c0.x;
      for (int32_t k = 0; k < 16; ++k) m[k] = (i % 4 == 1) ? anyFloat() : ordinary();
    }
    const auto pick = [&] { return random.Below(3) == 0 ? anyFloat() : ordinary(); };
    const LightRecord light =
        MakeLight(i % 3 == 0 ? kLightSphere : kLightCone, {pick(), pick(), pick()}, pick(),
                  {pick(), pick(), pick()}, pick() * 10.0f);
    r.job.spansPerItem = r.job.gridSize.y + 3;
    r.spans.assign(static_cast<size_t>(r.job.spansPerItem), kEmptySpan);
    SCOPED_TRACE(i);
    ExpectWellFormed(RunLight(r, light), r.job.gridSize.x, r.job.gridSize.y);
    if (HasFailure()) break;
  }
}

// The second view uses its own matrix and row extent: with view 0 made NaN and view 1 moving
// the world 10 units along the view direction, lights at the origin give the blocks of the
// reference examples at depth 10.
TEST(PerspectiveLight, UsesTheCurrentViewsMatrixAndExtent) {
  const struct {
    LightRecord light;
    ExpectedBlock expected;
  } cases[] = {
      {SphereLight({0, 0, 0}, 2), {{3, 5}, SameRows(3, 5, {6, 9})}},
      {ConeLight({-3, 0, 0}, 10, {1, 0, 0}, 60),
       {{1, 7},
        {{1, {13, 14}},
         {2, {10, 16}},
         {3, {7, 16}},
         {4, {5, 16}},
         {5, {7, 16}},
         {6, {10, 16}},
         {7, {13, 14}}}}},
  };
  for (const auto& c : cases) {
    ReferenceJob r;
    r.job.worldToView[0] = float4x4{{kNaN, kNaN, kNaN, kNaN},
                                    {kNaN, kNaN, kNaN, kNaN},
                                    {kNaN, kNaN, kNaN, kNaN},
                                    {kNaN, kNaN, kNaN, kNaN}};
    r.job.worldToView[1].c3 = {0, 0, -10, 1};
    r.job.viewBottom[0] = r.job.viewTop[0] = kNaN;
    r.job.viewScaleOffset[0] = {kNaN, kNaN, kNaN, kNaN};
    r.lights = {c.light};
    r.ResetIndex();
    r.job.viewIndex = 1;
    FootprintPerspectiveLight(r.job, 0);
    EXPECT_EQ(r.spans, ExpandBlock(c.expected, r.job.spansPerItem));
  }
}

// Reversed depth limits: nothing lies in the depth range, so a sphere marks nothing and its row
// range is written empty.
TEST(PerspectiveLight, ReversedDepthRangeMarksNoSphere) {
  ReferenceJob r;
  r.job.nearPlane = 100.0f;
  r.job.farPlane = 0.1f;
  for (const float3 position : {float3{0, 0, -10}, float3{0, 0, -1}, float3{0, 0, -100}}) {
    const std::vector<RowSpan> spans = RunLight(r, SphereLight(position, 5));
    for (const RowSpan& s : spans) EXPECT_EQ(s, kEmptySpan);
  }
}

// A point drawn inside the light, kept 2% away from its spherical surface and from its lateral
// surface, so that its cell must be covered whatever the rounding of the outline.
Point3 SampleInside(testing::RandomItems& random, const LightRecord& light) {
  const Point3 apex = tools::ToPoint3(light.position);
  const double distance = 0.98 * light.range * std::cbrt(random.UniformDouble(0, 1));
  if (light.kind == kLightSphere) return apex + random.Direction() * distance;
  const Point3 axis = Unit(tools::ToPoint3(light.forward));
  const Point3 side =
      Unit(Cross(axis, std::fabs(axis.x) < 0.5 ? Point3{1, 0, 0} : Point3{0, 1, 0}));
  const Point3 up = Cross(axis, side);
  const double halfAngle = 0.98 * (light.coneAngle * 0.5 * M_PI / 180.0);
  const double theta = halfAngle * std::sqrt(random.UniformDouble(0, 1));
  const double phi = 2.0 * M_PI * random.UniformDouble(0, 1);
  const Point3 across = side * std::cos(phi) + up * std::sin(phi);
  return apex + (axis * std::cos(theta) + across * std::sin(theta)) * distance;
}

// The footprint must be conservative: every point of the light between the depth limits lies in
// a covered cell (the reference view maps view-plane [-1, 1] onto the 16 x 9 grid). Returns the
// number of points that fell on the grid.
int32_t ExpectCovers(testing::RandomItems& random, const ReferenceJob& r, const LightRecord& light,
                     const std::vector<RowSpan>& spans, int32_t samples) {
  const double nearPlane = r.job.nearPlane * 1.02;
  const double farPlane = r.job.farPlane * 0.98;
  int32_t checked = 0;
  for (int32_t n = 0; n < samples; ++n) {
    const Point3 x = SampleInside(random, light);
    const double d = -x.z;
    if (!(d >= nearPlane && d <= farPlane)) continue;
    const double gx = 16.0 * ((x.x / d) * 0.5 + 0.5);
    const double gy = 9.0 * ((x.y / d) * 0.5 + 0.5);
    const int32_t row = static_cast<int32_t>(std::floor(gy));
    if (row < 0 || row >= 9) continue;
    const int32_t column = static_cast<int32_t>(std::fmax(-1.0, std::fmin(16.0, std::floor(gx))));
    ++checked;
    const RowSpan span = spans[static_cast<size_t>(1 + row)];
    if (spans[0].first <= row && row <= spans[0].last && span.first <= column &&
        column <= span.last) {
      continue;
    }
    ADD_FAILURE() << (light.kind == kLightCone ? "cone" : "sphere") << " at (" << light.position.x
                  << ", " << light.position.y << ", " << light.position.z << ") range "
                  << light.range << " forward (" << light.forward.x << ", " << light.forward.y
                  << ", " << light.forward.z << ") angle " << light.coneAngle << ": point (" << x.x
                  << ", " << x.y << ", " << x.z << ") in row " << row << " column " << column
                  << ", row range (" << spans[0].first << ", " << spans[0].last << "), row span ("
                  << span.first << ", " << span.last << ")";
    return checked;
  }
  return checked;
}

TEST(PerspectiveLight, CoversEveryInteriorPointOfRandomLights) {
  // Lights up to 12 to either side, from 40 deep to 3 behind the eye, of range 0.3 to 10, cones
  // of 2 to 178 degrees.
  const testing::ItemRanges ranges{{-12, -12, -40}, {12, 12, 3}, 0.3f, 10.0f, 2.0f, 178.0f};
  testing::RandomItems random(20240611u);
  ReferenceJob r;
  int32_t checked = 0;
  for (int32_t i = 0; i < 400 && !HasFailure(); ++i) {
    const int32_t kind = i % 2 == 0 ? kLightSphere : kLightCone;
    const LightRecord light = testing::RecordOf(random.Light(kind, ranges));
    checked += ExpectCovers(random, r, light, RunLight(r, light), 300);
  }
  EXPECT_GT(checked, 10000);
}

// An axis along a view axis takes the fixed-axis branches (and, along depth, has no chords); a
// nudge of 0.0001 takes the general ones. Both must cover the cone, and for these cones, whose
// outlines keep clear of cell boundaries, give the same cells.
TEST(PerspectiveLight, AxisAlongAViewAxisMatchesANudgedOne) {
  const float3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float3 apexes[] = {{-1.3f, 0.4f, -10}, {0.2f, -0.7f, -3}, {0.3f, 0.1f, -0.5f}};
  testing::RandomItems random(7u);
  for (const float3 apex : apexes) {
    for (const float3 axis : axes) {
      for (const float3 nudge :
           {float3{0.0001f, 0, 0}, float3{0, 0.0001f, 0}, float3{0, 0, 0.0001f}}) {
        SCOPED_TRACE(::testing::Message()
                     << "apex (" << apex.x << ", " << apex.y << ", " << apex.z << ") axis ("
                     << axis.x << ", " << axis.y << ", " << axis.z << ") nudge (" << nudge.x << ", "
                     << nudge.y << ", " << nudge.z << ")");
        ReferenceJob r;
        const LightRecord exact = ConeLight(apex, 6, axis, 50);
        const LightRecord nudged =
            ConeLight(apex, 6, {axis.x + nudge.x, axis.y + nudge.y, axis.z + nudge.z}, 50);
        const std::vector<RowSpan> spans = RunLight(r, exact);
        ExpectCovers(random, r, exact, spans, 2000);
        EXPECT_EQ(spans, RunLight(r, nudged));
      }
    }
  }
}

}  // namespace
}  // namespace footprint
