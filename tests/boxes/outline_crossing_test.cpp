#include "boxes/outline_crossing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace footprint {
namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// x = p.x + (q.x - p.x) t with t = (y - p.y) / (q.y - p.y), bit for bit. Blending
// p.x (1 - t) + q.x t, dividing last, or interpolating back from q each lands an ulp away on at
// least one of these edges.
TEST(OperationOrder, EdgeCrossingInterpolatesFromTheFirstEnd) {
  const struct {
    float2 p, q;
    float y, x;
  } cases[] = {
      {{-0x1.719296p+0f, 0x1.c3c4ep-1f},
       {-0x1.fa0b84p-1f, -0x1.38f488p+0f},
       -0x1.780c7p-2f,
       -0x1.2c6126p+0f},
      {{0x1.cd7948p-2f, 0x1.5bed4p-4f},
       {-0x1.323368p-2f, 0x1.5bb514p+0f},
       0x1.211b2cp+0f,
       -0x1.5060bp-3f},
      {{0x1.8ed6cp-2f, -0x1.f92a9cp-1f},
       {-0x1.f964fp-2f, 0x1.bfb388p-2f},
       0x1.41158p-2f,
       -0x1.aadea4p-2f},
      {{-0x1.a906e8p-2f, -0x1.148128p-2f},
       {-0x1.662a6cp+0f, 0x1.199cfp+0f},
       -0x1.6e334p-5f,
       -0x1.275fp-1f},
  };
  for (const auto& c : cases) {
    float x = 0.0f;
    ASSERT_TRUE(EdgeCrossesRowLine(c.p, c.q, c.y, x));
    EXPECT_EQ(Bits(x), Bits(c.x)) << std::hexfloat << x << " vs " << c.x;
  }
}

// The ends are included; an edge lying on the line passes with a NaN; a level edge off the line
// and lines beyond either end are skipped.
TEST(EdgeCrossesRowLine, TakesTheEndsAndPassesNaN) {
  float x = 0.0f;
  EXPECT_TRUE(EdgeCrossesRowLine({1, 0}, {3, 2}, 0.0f, x));
  EXPECT_EQ(x, 1.0f);
  EXPECT_TRUE(EdgeCrossesRowLine({1, 0}, {3, 2}, 2.0f, x));
  EXPECT_EQ(x, 3.0f);
  EXPECT_TRUE(EdgeCrossesRowLine({1, 0.5f}, {3, 0.5f}, 0.5f, x));
  EXPECT_TRUE(std::isnan(x));
  EXPECT_FALSE(EdgeCrossesRowLine({1, 0.5f}, {3, 0.5f}, 0.25f, x));
  EXPECT_FALSE(EdgeCrossesRowLine({1, 0}, {3, 2}, 2.5f, x));
  EXPECT_FALSE(EdgeCrossesRowLine({1, 0}, {3, 2}, -0.5f, x));
}

}  // namespace
}  // namespace footprint
