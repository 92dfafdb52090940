// MinNumber and MaxNumber stand in for fmin and fmax inside the library, so they must answer as
// those do on every operand the box routine can meet: a NaN gives the other operand, and of two
// that compare equal (the two zeros) the second wins.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "core/float_math.h"

namespace footprint {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
  float a, b;
  float max, min;  // compared bit for bit
};

constexpr Case kCases[] = {
    {1.0f, 2.0f, 2.0f, 1.0f},           {2.0f, 1.0f, 2.0f, 1.0f},     {0.0f, -0.0f, -0.0f, -0.0f},
    {-0.0f, 0.0f, 0.0f, 0.0f},          {-3.5f, -3.5f, -3.5f, -3.5f}, {kNaN, 1.5f, 1.5f, 1.5f},
    {1.5f, kNaN, 1.5f, 1.5f},           {-kInf, kNaN, -kInf, -kInf},  {kInf, -kInf, kInf, -kInf},
    {1e-40f, -1e-40f, 1e-40f, -1e-40f},
};

TEST(MinMax, AnswerAsFminAndFmaxInFloatAndDouble) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(std::bit_cast<uint32_t>(MaxNumber(c.a, c.b)), std::bit_cast<uint32_t>(c.max));
    EXPECT_EQ(std::bit_cast<uint32_t>(MinNumber(c.a, c.b)), std::bit_cast<uint32_t>(c.min));
    const double a = c.a, b = c.b;
    EXPECT_EQ(std::bit_cast<uint64_t>(MaxNumber(a, b)),
              std::bit_cast<uint64_t>(static_cast<double>(c.max)));
    EXPECT_EQ(std::bit_cast<uint64_t>(MinNumber(a, b)),
              std::bit_cast<uint64_t>(static_cast<double>(c.min)));
  }
}

TEST(MinMax, TwoNaNsGiveANaN) {
  EXPECT_NE(MaxNumber(kNaN, -kNaN), MaxNumber(kNaN, -kNaN));
  EXPECT_NE(MinNumber(kNaN, -kNaN), MinNumber(kNaN, -kNaN));
}

}  // namespace
}  // namespace footprint
