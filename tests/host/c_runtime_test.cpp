// The C library routines whose bits the library's results depend on. On Linux they are glibc's;
// the Windows form links no C runtime and brings its own (host/c_runtime_win64.S), which must
// answer exactly as glibc does, signed zeros and NaNs included, or the two forms' spans could
// part on a box whose bounds meet at zero.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace footprint {
namespace {

// Called through volatile pointers so that the compiler cannot fold the answers itself.
double (*volatile gMax)(double, double) = std::fmax;
double (*volatile gMin)(double, double) = std::fmin;
float (*volatile gMaxF)(float, float) = std::fmax;
float (*volatile gMinF)(float, float) = std::fmin;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  double a, b;
  double max, min;  // compared bit for bit
};

// Equal operands (the two zeros) give the second one; a NaN gives the other operand.
constexpr Case kCases[] = {
    {1.0, 2.0, 2.0, 1.0},           {2.0, 1.0, 2.0, 1.0},        {0.0, -0.0, -0.0, -0.0},
    {-0.0, 0.0, 0.0, 0.0},          {-3.5, -3.5, -3.5, -3.5},    {kNaN, 1.5, 1.5, 1.5},
    {1.5, kNaN, 1.5, 1.5},          {-kInf, kNaN, -kInf, -kInf}, {kInf, -kInf, kInf, -kInf},
    {1e-40, -1e-40, 1e-40, -1e-40},
};

TEST(CRuntime, MinAndMaxAnswerBitForBitAsGlibc) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(std::bit_cast<uint64_t>(gMax(c.a, c.b)), std::bit_cast<uint64_t>(c.max));
    EXPECT_EQ(std::bit_cast<uint64_t>(gMin(c.a, c.b)), std::bit_cast<uint64_t>(c.min));
    const auto a = static_cast<float>(c.a), b = static_cast<float>(c.b);
    EXPECT_EQ(std::bit_cast<uint32_t>(gMaxF(a, b)),
              std::bit_cast<uint32_t>(static_cast<float>(c.max)));
    EXPECT_EQ(std::bit_cast<uint32_t>(gMinF(a, b)),
              std::bit_cast<uint32_t>(static_cast<float>(c.min)));
  }
}

TEST(CRuntime, TwoNaNsGiveTheFirstQuieted) {
  const double first = -kNaN;
  EXPECT_EQ(std::bit_cast<uint64_t>(gMax(first, kNaN)), std::bit_cast<uint64_t>(first));
  EXPECT_EQ(std::bit_cast<uint64_t>(gMin(first, kNaN)), std::bit_cast<uint64_t>(first));
}

TEST(CRuntime, MemsetAndMemcpyCoverEveryByteAndNoMore) {
  unsigned char buffer[80];
  for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{64}}) {
    std::memset(buffer, 0xee, sizeof buffer);
    void* (*volatile set)(void*, int, size_t) = std::memset;
    EXPECT_EQ(set(buffer + 3, 0x5a, length), buffer + 3);
    unsigned char source[64];
    for (size_t i = 0; i < sizeof source; ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
    unsigned char copy[80];
    std::memset(copy, 0xee, sizeof copy);
    void* (*volatile cpy)(void*, const void*, size_t) = std::memcpy;
    EXPECT_EQ(cpy(copy + 5, source, length), copy + 5);
    for (size_t i = 0; i < sizeof buffer; ++i) {
      const bool inside = i >= 3 && i < 3 + length;
      EXPECT_EQ(buffer[i], inside ? 0x5a : 0xee) << "memset byte " << i << " of " << length;
      const bool copied = i >= 5 && i < 5 + length;
      EXPECT_EQ(copy[i], copied ? source[i - 5] : 0xee) << "memcpy byte " << i << " of " << length;
    }
  }
}

}  // namespace
}  // namespace footprint
