// The shared single-precision helpers, bit for bit. Each case is chosen where another grouping
// of the same products and sums rounds differently (the large terms cancel only in the order
// written), so a reordering shows here even where no cell boundary happens to be near.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/float_math.h"
#include "lights/tangent_points.h"

namespace footprint {
namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

#define EXPECT_SAME_FLOAT(actual, expected) \
  EXPECT_EQ(Bits(actual), Bits(expected)) << std::hexfloat << (actual) << " vs " << (expected)

// (x + y) + z: 1e8 - 1e8 cancels before the 1 is added; 1 + 1e8 loses the 1 before -1e8 cancels.
TEST(OperationOrder, DotAddsXAndYBeforeZ) {
  EXPECT_SAME_FLOAT(Dot({1, 1, 1}, {1e8f, -1e8f, 1}), 1.0f);
  EXPECT_SAME_FLOAT(Dot({1, 1, 1}, {1, 1e8f, -1e8f}), 0.0f);
  EXPECT_SAME_FLOAT(LengthSquared({1e4f, 1, 1e4f}), 2e8f);
}

// ((c0 x + c1 y) + c2 z) + c3. In every row 3 + 3 is formed first and 1e8 + 6 rounds up to
// 1e8 + 8 before the translation takes 1e8 away; grouped right to left, in pairs, translation
// first or middle first, the large terms cancel before the small ones arrive and give 6 or 0.
TEST(OperationOrder, TransformPointSumsColumnsInOrder) {
  const float4x4 m{{3, 3, 3, 0}, {3, 3, 3, 0}, {1e8f, 1e8f, 1e8f, 0}, {-1e8f, -1e8f, -1e8f, 1}};
  const float3 p = TransformPoint(m, {1, 1, 1});
  EXPECT_SAME_FLOAT(p.x, 8.0f);
  EXPECT_SAME_FLOAT(p.y, 8.0f);
  EXPECT_SAME_FLOAT(p.z, 8.0f);
  // A direction: the translation enters times zero, after the rounded 1e8 + 6.
  const float3 d = TransformDirection(m, {1, 1, 1});
  EXPECT_SAME_FLOAT(d.x, 100000008.0f);
  EXPECT_SAME_FLOAT(d.z, 100000008.0f);
}

// The depth-first sums of the perspective cone outline, z^2 + (x^2 + y^2) and
// a.z v.z + (a.x v.x + a.y v.y), go through LengthSquared and Dot: x and y are added before the
// depth term. Grouping them as ((z + x) + y) or x + (y + z) changes these.
TEST(OperationOrder, LengthAndDotAddTheViewPlaneTermsFirst) {
  const struct {
    float3 a, v;
    float lengthSquared, dot;
  } cases[] = {
      {{-0x1.2c4088p+2f, -0x1.67617p+1f, -0x1.29607p+4f},
       {-0x1.ac461p+3f, -0x1.1111f8p+4f, -0x1.82d46cp+2f},
       0x1.faee3ep+8f,
       0x1.be16ap+7f},
      {{-0x1.e11d3cp+3f, 0x1.f0c2p-1f, 0x1.3d2d7p+4f},
       {0x1.6184fp+1f, 0x1.d8ee58p+3f, -0x1.1409ap+0f},
       0x1.c66cacp+7f,
       -0x1.847b8p+5f},
      {{-0x1.b4b80ap+3f, 0x1.3484ap+0f, 0x1.698ac4p+3f},
       {0x1.d948ep+2f, 0x1.c1767p+1f, 0x1.735f98p+2f},
       0x1.92c13p+6f,
       -0x1.f21d18p+4f},
      {{-0x1.6186cp+0f, -0x1.59bbecp+3f, 0x1.cef058p+2f},
       {-0x1.fd84b2p+3f, 0x1.3e0598p+4f, 0x1.72891cp+3f},
       0x1.875624p+9f,
       -0x1.b4025p+6f},
  };
  for (const auto& c : cases) {
    EXPECT_SAME_FLOAT(LengthSquared(c.v), c.lengthSquared);
    EXPECT_SAME_FLOAT(Dot(c.a, c.v), c.dot);
  }
}

// Tangent points from the eye to circles around (mi, mj): the quotients keep their numerators
// whole and w = s rho is formed once. Dividing each product by l2, multiplying by 1 / l2,
// forming (mj s) rho, or using l2 - rho^2 for s^2 each moves at least one of these.
TEST(OperationOrder, TangentPointsKeepTheirNumeratorsWhole) {
  const struct {
    float mi, mj, rho;
    float plusI, plusJ, minusI, minusJ;
  } cases[] = {
      {-0x1.63d946p+3f, 0x1.bff882p+0f, 0x1.da899p+2f, -0x1.ca70c4p+2f, -0x1.21503cp+2f,
       -0x1.5b6ecp+2f, 0x1.a02026p+2f},
      {0x1.a8198p+3f, 0x1.91fa5p+2f, 0x1.5cd564p+1f, 0x1.74c228p+3f, 0x1.0f7b96p+3f, 0x1.be2736p+3f,
       0x1.d275dp+1f},
      {0x1.0be938p+4f, 0x1.d62a9ep+4f, 0x1.daad8p-3f, 0x1.08ad2ap+4f, 0x1.d7faf8p+4f, 0x1.0f1edp+4f,
       0x1.d44ef2p+4f},
      {-0x1.0683b8p+4f, 0x1.26421ep+4f, 0x1.085ab4p+1f, -0x1.1d3e0cp+4f, 0x1.0e457cp+4f,
       -0x1.d83328p+3f, 0x1.3a1cdp+4f},
      {-0x1.8fb782p+3f, 0x1.84482ep+4f, 0x1.0c535ap+3f, -0x1.268394p+4f, 0x1.253402p+4f,
       -0x1.0de746p+2f, 0x1.9a10bap+4f},
      {-0x1.2c7f3p+1f, 0x1.d6867ap+2f, 0x1.b55d06p+2f, -0x1.c41a8p+1f, 0x1.3e3fb6p-1f,
       0x1.42539cp+1f, 0x1.46da8cp+1f},
  };
  for (const auto& c : cases) {
    const TangentPair t = TangentPoints(c.mi, c.mj, c.rho);
    EXPECT_SAME_FLOAT(t.plus.i, c.plusI);
    EXPECT_SAME_FLOAT(t.plus.j, c.plusJ);
    EXPECT_SAME_FLOAT(t.minus.i, c.minusI);
    EXPECT_SAME_FLOAT(t.minus.j, c.minusJ);
  }
}

}  // namespace
}  // namespace footprint
