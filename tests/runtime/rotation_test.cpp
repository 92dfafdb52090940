// Host.Math::GetRotation: the rotation of a column-major matrix as a quaternion.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "footprint/runtime.h"
#include "tools/check/pinned_random.h"

namespace footprint::runtime {
namespace {

// Rotation matrix of a unit quaternion, in double, rounded once per element.
float4x4 MatrixOf(double x, double y, double z, double w) {
  auto f = [](double v) { return static_cast<float>(v); };
  float4x4 m;
  // Each brace list is one column, the image of a world axis, with a zero fourth element. For q =
  // (0, 0, r, r) with r squared 0.5, c0 comes out as (1 - 2 * 0.5, 2 * 0.5, 0) = (0, 1, 0), the
  // first column of QuarterTurnZ below.
  m.c0 = {f(1 - 2 * (y * y + z * z)), f(2 * (x * y + z * w)), f(2 * (x * z - y * w)), 0};
  m.c1 = {f(2 * (x * y - z * w)), f(1 - 2 * (x * x + z * z)), f(2 * (y * z + x * w)), 0};
  m.c2 = {f(2 * (x * z + y * w)), f(2 * (y * z - x * w)), f(1 - 2 * (x * x + y * y)), 0};
  m.c3 = {0, 0, 0, 1};
  return m;
}

// The arguments are columns, so a matrix written here reads as the transpose of its usual row
// layout. The axes get a fourth element of 0 and the translation gets 1.
float4x4 Columns(float3 a, float3 b, float3 c, float3 t = {0, 0, 0}) {
  return float4x4{{a.x, a.y, a.z, 0}, {b.x, b.y, b.z, 0}, {c.x, c.y, c.z, 0}, {t.x, t.y, t.z, 1}};
}

// Comparing bit patterns tells 0 from -0, which == would not, so the sign of each zero in the
// expected quaternions counts.
void ExpectBits(float4 got, float4 want) {
  EXPECT_EQ(std::bit_cast<uint32_t>(got.x), std::bit_cast<uint32_t>(want.x)) << got.x;
  EXPECT_EQ(std::bit_cast<uint32_t>(got.y), std::bit_cast<uint32_t>(want.y)) << got.y;
  EXPECT_EQ(std::bit_cast<uint32_t>(got.z), std::bit_cast<uint32_t>(want.z)) << got.z;
  EXPECT_EQ(std::bit_cast<uint32_t>(got.w), std::bit_cast<uint32_t>(want.w)) << got.w;
}

const float kHalfRoot2 = static_cast<float>(std::sqrt(0.5));

struct KnownRotation {
  const char* name;
  float4x4 matrix;
  float4 rotation;

  // GoogleTest finds this friend by argument-dependent lookup and prints the case's name in place
  // of the struct's raw bytes.
  friend void PrintTo(const KnownRotation& known, std::ostream* out) { *out << known.name; }
};

class Known : public ::testing::TestWithParam<KnownRotation> {};

TEST_P(Known, GivesTheQuaternionExactly) {
  const KnownRotation& known = GetParam();
  ExpectBits(RotationOfMatrix(known.matrix), known.rotation);

  // Scale on the columns and a translation change nothing.
  float4x4 scaled = known.matrix;
  // The factors are positive and differ per column: a shared factor would not show that each
  // column is normalised by itself, and a negative one would mirror the axis.
  const float scales[3] = {2.0f, 3.0f, 0.5f};
  float4* columns[3] = {&scaled.c0, &scaled.c1, &scaled.c2};
  for (int j = 0; j < 3; ++j) {
    columns[j]->x *= scales[j];
    columns[j]->y *= scales[j];
    columns[j]->z *= scales[j];
  }
  scaled.c3 = {7, -8, 9, 1};
  ExpectBits(RotationOfMatrix(scaled), known.rotation);
}

// The lambda at the end turns each name into part of the test's name, so names must be unique and
// hold letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rotations, Known,
    ::testing::Values(
        KnownRotation{"Identity", Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), {0, 0, 0, 1}},
        KnownRotation{"QuarterTurnX",
                      Columns({1, 0, 0}, {0, 0, 1}, {0, -1, 0}),
                      {kHalfRoot2, 0, 0, kHalfRoot2}},
        KnownRotation{"QuarterTurnY",
                      Columns({0, 0, -1}, {0, 1, 0}, {1, 0, 0}),
                      {0, kHalfRoot2, 0, kHalfRoot2}},
        KnownRotation{"QuarterTurnZ",
                      Columns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}),
                      {0, 0, kHalfRoot2, kHalfRoot2}},
        KnownRotation{"MinusQuarterTurnZ",
                      Columns({0, -1, 0}, {1, 0, 0}, {0, 0, 1}),
                      {0, 0, -kHalfRoot2, kHalfRoot2}},
        // Half turns: w = 0, the case a trace-only formula divides by zero on.
        KnownRotation{"HalfTurnX", Columns({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), {1, 0, 0, 0}},
        KnownRotation{"HalfTurnY", Columns({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, 1, 0, 0}},
        KnownRotation{"HalfTurnZ", Columns({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), {0, 0, 1, 0}},
        KnownRotation{"HalfTurnXY",
                      Columns({0, 1, 0}, {1, 0, 0}, {0, 0, -1}),
                      {kHalfRoot2, kHalfRoot2, 0, 0}},
        KnownRotation{"HalfTurnYZ",
                      Columns({-1, 0, 0}, {0, 0, 1}, {0, 1, 0}),
                      {0, kHalfRoot2, kHalfRoot2, 0}}),
    [](const auto& test) { return std::string(test.param.name); });

// Random rotations, half turns among them, come back as the quaternion they were built from (up
// to sign) as closely as single-precision matrix elements allow.
TEST(Rotation, RecoversRandomRotations) {
  // A fixed seed repeats the same sequence on each run, so the n printed on failure identifies the
  // rotation.
  tools::PinnedRandom random(20261213);
  const auto unit = [&] { return random.UniformDouble(-1, 1); };
  for (int n = 0; n < 2000; ++n) {
    // Braced initialisers are evaluated left to right, which fixes which draw goes to which
    // component. All four are drawn before w is zeroed, so the half turns do not shift the later
    // draws.
    double q[4] = {unit(), unit(), unit(), unit()};
    if (n % 10 == 0) q[3] = 0;  // a half turn about a random axis
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q) c /= length;
    const float4 got = RotationOfMatrix(MatrixOf(q[0], q[1], q[2], q[3]));
    // q and -q are the same rotation, so the dot product of two matching unit quaternions is near
    // 1 or -1, and its absolute value is tested. The bound of 1 - 1e-6 allows about 0.003 radians
    // between the rotations.
    const double dot = got.x * q[0] + got.y * q[1] + got.z * q[2] + got.w * q[3];
    ASSERT_GT(std::abs(dot), 1.0 - 1e-6) << n;
    // Of the two signs the result must be the one with w not negative; -0 passes as well.
    ASSERT_GE(got.w, 0.0f);
    // Widening one factor makes each product a double, so the check adds no single-precision
    // rounding of its own.
    const double norm = double{got.x} * got.x + double{got.y} * got.y + double{got.z} * got.z +
                        double{got.w} * got.w;
    ASSERT_NEAR(norm, 1.0, 1e-6);
  }
}

TEST(Rotation, NaNMatrixGivesNaNWithoutFaulting) {
  float4x4 m = Columns({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  // One bad diagonal element is enough. The test asks for a NaN in at least one component and does
  // not fix which.
  m.c1.y = std::nanf("");
  const float4 got = RotationOfMatrix(m);
  EXPECT_TRUE(std::isnan(got.x) || std::isnan(got.y) || std::isnan(got.z) || std::isnan(got.w));
}

}  // namespace
}  // namespace footprint::runtime
