// The reference view's light examples and the exact blocks they give, shared by the tests that
// call the light routines directly and the tests that run them through the shipped library.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/reference_job.h"

namespace footprint::testing {

struct LightExample {
  std::string name;
  LightRecord light;
  ExpectedBlock expected;
  // The depth limits the example needs; the reference view's own unless stated.
  float nearPlane = 0.1f;
  float farPlane = 100.0f;
};

inline void PrintTo(const LightExample& example, std::ostream* os) {
  *os << example.name;
}

// Rows r0..r1 all covering `span`.
inline std::vector<std::pair<int32_t, RowSpan>> SameRows(int32_t r0, int32_t r1, RowSpan span) {
  std::vector<std::pair<int32_t, RowSpan>> rows;
  for (int32_t r = r0; r <= r1; ++r) rows.push_back({r, span});
  return rows;
}

inline LightRecord SphereLight(float3 position, float range) {
  return MakeLight(kLightSphere, position, range);
}

inline LightRecord ConeLight(float3 apex, float range, float3 forward, float coneAngle) {
  return MakeLight(kLightCone, apex, range, forward, coneAngle);
}

// Spheres under the perspective projection.
inline std::vector<LightExample> PerspectiveSphereExamples() {
  return {
      {"Ahead", SphereLight({0, 0, -10}, 2), {{3, 5}, SameRows(3, 5, {6, 9})}},
      {"BehindTheEye", SphereLight({0, 0, 10}, 5), {kEmptySpan, {}}},
      {"NearerThanNearPlane", SphereLight({0, 0, -0.05f}, 0.01f), {kEmptySpan, {}}},
      {"ContainsTheEye", SphereLight({0, 0, -1}, 5), {{0, 8}, SameRows(0, 8, {-1, 16})}},
      {"BeyondFarPlane", SphereLight({0, 0, -102}, 5), {{4, 4}, {{4, {7, 8}}}}},
      {"AcrossBottomEdge", SphereLight({0, -10, -10}, 3), {{0, 1}, {{0, {5, 10}}, {1, {6, 9}}}}},
      {"AboveTheGrid", SphereLight({0, 30, -10}, 2), {{8, 8}, {}}},
      {"BelowTheGrid", SphereLight({0, -30, -10}, 2), {{0, 0}, {}}},
      {"LeftOfTheGrid", SphereLight({-30, 0, -10}, 2), {{3, 5}, SameRows(3, 5, {-1, -1})}},
      {"RangeZero", SphereLight({0, 0, -5}, 0), {{4, 4}, {{4, {8, 8}}}}},
      // Its image (radius about 0.01 around the centre) lies between row lines 4 and 5.
      {"BetweenRowLines", SphereLight({0, 0, -10}, 0.1f), {{4, 4}, {{4, {7, 8}}}}},
  };
}

// Cones under the perspective projection.
inline std::vector<LightExample> PerspectiveConeExamples() {
  const ExpectedBlock alongX{{1, 7},
                             {{1, {13, 14}},
                              {2, {10, 16}},
                              {3, {7, 16}},
                              {4, {5, 16}},
                              {5, {7, 16}},
                              {6, {10, 16}},
                              {7, {13, 14}}}};
  return {
      {"TowardsTheEyeContainingIt",
       ConeLight({0, 0, -10}, 20, {0, 0, 1}, 40),
       {{0, 8}, SameRows(0, 8, {-1, 16})}},
      {"TowardsTheEyeShort",
       ConeLight({0, 0, -10}, 5, {0, 0, 1}, 40),
       {{3, 5}, SameRows(3, 5, {5, 10})}},
      {"AwayFromTheEye",
       ConeLight({0, 0, -10}, 20, {0, 0, -1}, 40),
       {{3, 5}, SameRows(3, 5, {6, 9})}},
      {"AlongX", ConeLight({-3, 0, -10}, 10, {1, 0, 0}, 60), alongX},
      {"NearlyAlongX", ConeLight({-3, 0, -10}, 10, {1, 0.0001f, 0}, 60), alongX},
      {"AlongY",
       ConeLight({0, -3, -10}, 10, {0, 1, 0}, 60),
       {{3, 8},
        {{3, {7, 8}}, {4, {6, 9}}, {5, {5, 10}}, {6, {3, 12}}, {7, {3, 12}}, {8, {3, 12}}}}},
      {"ZeroLengthForward", ConeLight({1, 1, -10}, 5, {0, 0, 0}, 60), {{4, 4}, {{4, {8, 8}}}}},
  };
}

// Spheres and cones under the orthographic projection.
inline std::vector<LightExample> OrthographicExamples() {
  // A disc of radius 0.5 around (0.1, 0.2).
  const ExpectedBlock disc{{3, 7},
                           {{3, {5, 11}}, {4, {4, 12}}, {5, {4, 12}}, {6, {4, 12}}, {7, {5, 11}}}};
  return {
      {"Sphere", SphereLight({0.1f, 0.2f, -10.0f}, 0.5f), disc},
      // The near plane cuts the ball but its circle is smaller than the central one.
      {"SphereNearPlaneCloseBehind", SphereLight({0.1f, 0.2f, -10.0f}, 0.5f), disc, 9.8f},
      {"SphereNearerThanNearPlane", SphereLight({0.0f, 0.0f, -0.05f}, 0.01f), {kEmptySpan, {}}},
      {"SphereWithFarBeforeNear",
       SphereLight({0.1f, 0.2f, -10.0f}, 0.5f),
       {kEmptySpan, {}},
       50.0f,
       5.0f},
      {"SphereBeyondFarPlaneKeepsItsFarDisc",
       SphereLight({0.1f, 0.05f, -101.0f}, 1.25f),
       {{1, 8},
        {{1, {5, 12}},
         {2, {3, 13}},
         {3, {2, 14}},
         {4, {2, 14}},
         {5, {2, 14}},
         {6, {3, 14}},
         {7, {4, 13}},
         {8, {7, 10}}}}},
      {"SphereOfRangeZero", SphereLight({0.05f, 0.05f, -5.0f}, 0.0f), {{4, 4}, {{4, {8, 8}}}}},
      {"SphereLeftOfTheGrid",
       SphereLight({-3.0f, 0.0f, -10.0f}, 0.5f),
       {{2, 6}, SameRows(2, 6, {-1, -1})}},
      {"SphereAboveTheGrid", SphereLight({0.0f, 3.0f, -10.0f}, 0.5f), {{8, 8}, {}}},
      // Row line 0 meets the circle and widens only row 0.
      {"SphereAcrossTheBottomEdge",
       SphereLight({0.0f, -1.0f, -10.0f}, 0.4f),
       {{0, 1}, {{0, {4, 11}}, {1, {5, 10}}}}},
      // Between row lines 4 (y -1/9) and 5 (y 1/9): only the extreme points mark it.
      {"SphereBetweenTwoRowLines",
       SphereLight({0.1f, 0.0f, -10.0f}, 0.1f),
       {{4, 4}, {{4, {8, 9}}}}},
      // A NaN axis fails every angle test and drops the whole outline: only the apex is left.
      {"ConeWithZeroForward",
       ConeLight({0.1f, 0.1f, -10.0f}, 1.0f, {0, 0, 0}, 60.0f),
       {{4, 4}, {{4, {8, 8}}}}},
      // Pointing at or away from the viewer the cone shows the disc of its base circle,
      // radius range x sin 30 degrees: the cells of a sphere of range 0.5 at the apex.
      {"ConeAxisAtTheViewer", ConeLight({0.1f, 0.2f, -10.0f}, 1.0f, {0, 0, 1}, 60.0f), disc},
      {"ConeAxisAwayFromTheViewer", ConeLight({0.1f, 0.2f, -10.0f}, 1.0f, {0, 0, -1}, 60.0f), disc},
      // Axis in the view plane: a circular sector with straight sides.
      {"ConeAxisInTheViewPlane",
       ConeLight({-0.55f, 0.05f, -10.0f}, 1.0f, {1, 0, 0}, 60.0f),
       {{2, 6}, {{2, {8, 10}}, {3, {5, 11}}, {4, {3, 11}}, {5, {4, 11}}, {6, {7, 11}}}}},
      // Opening angle 0: both silhouette edges are the segment from the apex along the axis.
      {"ConeOfAngleZeroIsASegment",
       ConeLight({-0.52f, -0.43f, -10.0f}, 1.0f, {0.6f, 0.8f, 0.0f}, 0.0f),
       {{2, 6}, {{2, {3, 4}}, {3, {4, 5}}, {4, {5, 7}}, {5, {7, 8}}, {6, {8, 8}}}}},
      {"ConeOblique",
       ConeLight({0.05f, 0.05f, -10.0f}, 1.0f, {1, 0, -1}, 40.0f),
       {{3, 6}, {{3, {10, 15}}, {4, {8, 15}}, {5, {9, 15}}, {6, {12, 14}}}}},
      // Its base lies behind the eye: only the near plane's lateral section remains, a disc of
      // radius 0.4 x tan 30 degrees.
      {"ConeCutByTheNearPlane",
       ConeLight({0.0f, 0.0f, -0.5f}, 1.0f, {0, 0, 1}, 60.0f),
       {{3, 5}, SameRows(3, 5, {6, 9})}},
      // The far plane crosses the base circle, so it also cuts the double cone beyond the
      // base plane and behind the apex; only the section between apex and base may widen
      // the rows, which keep the cone's own columns.
      {"ConeCutByTheFarPlaneThroughItsBase",
       ConeLight({-0.5f, 0.0f, -10.0f}, 1.0f, {1, 0, -1}, 60.0f),
       {{2, 6}, {{2, {6, 11}}, {3, {4, 11}}, {4, {4, 11}}, {5, {4, 11}}, {6, {6, 11}}}},
       0.1f,
       10.5f},
      // Both planes lie in front of the cone: the reversed range leaves no section, chord or
      // depth-tested point.
      {"ConeWithFarBeforeNear",
       ConeLight({0.05f, 0.05f, -10.0f}, 1.0f, {1, 0, -1}, 40.0f),
       {kEmptySpan, {}},
       50.0f,
       20.0f},
  };
}

}  // namespace footprint::testing
