#include <gtest/gtest.h>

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

using testing::ExpandBlock;
using testing::ExpectedBlock;
using testing::LightExample;
using testing::MakeLight;
using testing::ReferenceJob;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr RowSpan kNothing = kEmptySpan;

// Runs one light through the orthographic routine on the reference view, as index 0 of view 0.
std::vector<RowSpan> Footprint(const LightRecord& light, float nearPlane = 0.1f,
                               float farPlane = 100.0f) {
  ReferenceJob r(true);
  r.job.nearPlane = nearPlane;
  r.job.farPlane = farPlane;
  r.lights = {light};
  r.ResetIndex();
  FootprintOrthographicLight(r.job, 0);
  return r.spans;
}

std::vector<RowSpan> Expected(const ExpectedBlock& expected) {
  return ExpandBlock(expected, ReferenceJob(true).job.spansPerItem);
}

LightRecord Sphere(float3 position, float range) {
  return MakeLight(kLightSphere, position, range);
}

LightRecord Cone(float3 apex, float3 forward, float range, float coneAngle) {
  return MakeLight(kLightCone, apex, range, forward, coneAngle);
}

class ReferenceExample : public ::testing::TestWithParam<LightExample> {};

TEST_P(ReferenceExample, CoversExactlyTheListedCells) {
  const LightExample& e = GetParam();
  EXPECT_EQ(Footprint(e.light, e.nearPlane, e.farPlane), Expected(e.expected));
}

// The reference view's examples, plus the degenerate cones: each block compared whole.
INSTANTIATE_TEST_SUITE_P(Lights, ReferenceExample,
                         ::testing::ValuesIn(testing::OrthographicExamples()),
                         [](const ::testing::TestParamInfo<LightExample>& example) {
                           return example.param.name;
                         });

TEST(OrthographicLight, SkipsEveryOtherKindWithoutWritingTheRowRange) {
  const int32_t kinds[] = {1, 3, 4, 6, -1, 0x10000, 0x10002, std::numeric_limits<int32_t>::min()};
  for (const int32_t kind : kinds) {
    const LightRecord light = MakeLight(kind, {0.1f, 0.2f, -10.0f}, 0.5f, {0, 0, 1}, 60.0f);
    // The driver's reset block, element 0 included.
    EXPECT_EQ(Footprint(light), Expected({kNothing, {}})) << "kind " << kind;
  }
}

TEST(OrthographicLight, SphereIgnoresItsAxisAndAngle) {
  LightRecord odd = Sphere({0.1f, 0.2f, -10.0f}, 0.5f);
  odd.forward = {kNaN, 0.0f, kInf};
  odd.coneAngle = kNaN;
  EXPECT_EQ(Footprint(odd), Footprint(Sphere({0.1f, 0.2f, -10.0f}, 0.5f)));
}

// The routine reads the matrix, scale and offset of the current view, not of view 0.
TEST(OrthographicLight, UsesTheCurrentViewsTransform) {
  ReferenceJob r(true);
  r.job.worldToView[1].c3 = {0.5f, -0.25f, 0.0f, 1.0f};
  r.job.viewScaleOffset[0] = {2.0f, 2.0f, 0.0f, 0.0f};  // view 0 must not be read
  r.lights = {Cone({0.05f, 0.05f, -10.0f}, {1, 0, -1}, 1.0f, 40.0f)};
  r.ResetIndex();
  r.job.viewIndex = 1;
  FootprintOrthographicLight(r.job, 0);

  const LightRecord moved = Cone({0.05f + 0.5f, 0.05f + -0.25f, -10.0f}, {1, 0, -1}, 1.0f, 40.0f);
  EXPECT_EQ(r.spans, Footprint(moved));
}

// Degenerate inputs follow the NaN rule: a NaN point is dropped, an infinite one reaches the
// grid's edge markers.
TEST(OrthographicLight, NaNRangeLeavesOnlyTheCentre) {
  EXPECT_EQ(Footprint(Sphere({0.05f, 0.05f, -5.0f}, kNaN)), Expected({{4, 4}, {{4, {8, 8}}}}));
  EXPECT_EQ(Footprint(Cone({0.05f, 0.05f, -5.0f}, {1, 0, 0}, kNaN, 60.0f)),
            Expected({{4, 4}, {{4, {8, 8}}}}));
}

TEST(OrthographicLight, NaNPositionMarksNothing) {
  EXPECT_EQ(Footprint(Sphere({kNaN, 0.0f, -10.0f}, 0.5f)), Expected({kNothing, {}}));
  EXPECT_EQ(Footprint(Sphere({0.0f, 0.0f, kNaN}, 0.5f)), Expected({kNothing, {}}));
  EXPECT_EQ(Footprint(Cone({0.0f, kNaN, -10.0f}, {1, 0, 0}, 1.0f, 60.0f)),
            Expected({kNothing, {}}));
}

TEST(OrthographicLight, InfiniteRangeSphereCoversTheWholeGrid) {
  ExpectedBlock whole{{0, 8}, {}};
  for (int32_t row = 0; row < 9; ++row) whole.rows.push_back({row, {-1, 16}});
  EXPECT_EQ(Footprint(Sphere({0.0f, 0.0f, -10.0f}, kInf)), Expected(whole));
}

// Every value the block can hold stays within its documented bounds, whatever the input: the
// row range within the grid's rows, each row's columns within -1 to columns, and nothing past
// the last row. Run under the sanitizer build this also checks for undefined behaviour (a float
// cast out of range, an index off the block).
TEST(OrthographicLight, OddInputsStayWithinTheBlock) {
  const float odd[] = {kNaN, kInf, -kInf, 0.0f, -0.0f, 1e30f, -1e30f, 1e-30f, 0.5f, -10.0f};
  testing::RandomItems random(20240611);
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  // A value that is usually ordinary and sometimes one of the odd ones.
  auto value = [&](float ordinary) {
    return random.Below(4) == 0 ? odd[random.Below(static_cast<uint32_t>(std::size(odd)))]
                                : ordinary;
  };

  ReferenceJob r(true);
  const int32_t columns = r.job.gridSize.x;
  const int32_t rows = r.job.gridSize.y;
  for (int trial = 0; trial < 20000; ++trial) {
    r.job.nearPlane = value(0.1f + 10.0f * std::fabs(unit()));
    r.job.farPlane = value(r.job.nearPlane + 20.0f * std::fabs(unit()));
    r.job.worldToView[0] = testing::Identity();
    r.job.worldToView[0].c3.x = value(0.0f);
    r.job.worldToView[0].c2.z = value(1.0f);
    const int32_t kind = (trial & 1) ? kLightCone : kLightSphere;
    r.lights = {MakeLight(kind, {value(unit()), value(unit()), value(-10.0f * unit())},
                          value(2.0f * std::fabs(unit())),
                          {value(unit()), value(unit()), value(unit())},
                          value(180.0f * std::fabs(unit())))};
    r.job.spansPerItem = rows + 3;
    r.spans.assign(static_cast<size_t>(r.job.spansPerItem), kEmptySpan);
    r.ResetIndex();
    FootprintOrthographicLight(r.job, 0);

    const RowSpan range = r.RowRange();
    if (!(range == kEmptySpan)) {
      ASSERT_LE(0, range.first) << trial;
      ASSERT_LE(range.first, range.last) << trial;
      ASSERT_LT(range.last, rows) << trial;
    }
    for (int32_t row = 0; row < rows; ++row) {
      const RowSpan s = r.Row(row);
      if (s == kEmptySpan) continue;
      ASSERT_LE(-1, s.first) << trial << " row " << row;
      ASSERT_LE(s.first, s.last) << trial << " row " << row;
      ASSERT_LE(s.last, columns) << trial << " row " << row;
    }
    ASSERT_EQ(r.spans[static_cast<size_t>(rows + 1)], kEmptySpan) << trial;
    ASSERT_EQ(r.spans[static_cast<size_t>(rows + 2)], kEmptySpan) << trial;
  }
}

// The footprint is conservative: every cell that holds a point of the light's volume between
// the depth limits is covered. Points are drawn inside a slightly smaller ball and a slightly
// narrower cone, and away from cell edges, so that a sample never sits on the outline itself.
TEST(OrthographicLight, CoversEveryCellOfTheVolume) {
  testing::RandomItems random(1234567);
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  const auto fraction = [&] { return random.Uniform(0.0f, 1.0f); };
  int checked = 0;
  for (int trial = 0; trial < 400; ++trial) {
    ReferenceJob r(true);
    r.job.nearPlane = 9.0f + 2.0f * fraction();
    r.job.farPlane = r.job.nearPlane + 3.0f * fraction();
    const int32_t kind = (trial & 1) ? kLightCone : kLightSphere;
    const float3 position{unit(), unit(), -10.0f - unit()};
    const float range = 0.05f + 0.8f * fraction();
    const float3 forward{unit(), unit(), unit()};
    const float angle = 170.0f * fraction();
    r.lights = {MakeLight(kind, position, range, forward, angle)};
    r.ResetIndex();
    FootprintOrthographicLight(r.job, 0);

    const float forwardLength =
        std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    const double cosNarrower = std::cos((angle * 0.5 - 0.05) * 3.14159265358979 / 180.0);
    for (int s = 0; s < 300; ++s) {
      const float3 v{unit(), unit(), unit()};
      const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      if (length > 1.0f || length == 0.0f) continue;
      const float3 x{position.x + v.x * range * 0.999f, position.y + v.y * range * 0.999f,
                     position.z + v.z * range * 0.999f};
      if (!(-x.z > r.job.nearPlane + 1e-4f && -x.z < r.job.farPlane - 1e-4f)) continue;
      if (kind == kLightCone) {
        const double along = (v.x * forward.x + v.y * forward.y + v.z * forward.z) /
                             (static_cast<double>(length) * forwardLength);
        if (along < cosNarrower) continue;
      }
      const float gx = 16.0f * (x.x * 0.5f + 0.5f);
      const float gy = 9.0f * (x.y * 0.5f + 0.5f);
      if (std::fabs(gx - std::round(gx)) < 1e-3f || std::fabs(gy - std::round(gy)) < 1e-3f) {
        continue;
      }
      const int32_t row = static_cast<int32_t>(std::floor(gy));
      if (row < 0 || row > 8) continue;
      const int32_t column =
          static_cast<int32_t>(std::floor(std::fmin(std::fmax(gx, -1.0f), 16.0f)));
      ++checked;
      const RowSpan span = r.Row(row);
      ASSERT_TRUE(span.first <= column && column <= span.last)
          << "trial " << trial << " row " << row << " column " << column;
      ASSERT_TRUE(r.RowRange().first <= row && row <= r.RowRange().last) << "trial " << trial;
    }
  }
  EXPECT_GT(checked, 1000);  // the draw really exercised the volumes
}

}  // namespace
}  // namespace footprint
