// The box routine's lane forms (its corners, plane sides and row-line pass) against the scalar
// steps, on random boxes of every kind (flat, huge, past the far plane, NaN rotations) and on
// boxes moved, deepened or stretched to within an ulp of a cell boundary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lane_cases.h"

namespace footprint::testing {
namespace {

std::vector<RandomCase> RandomCases() {
  return {
      {"WholeBoxes", 8128u, Runner::kWholeItem, RandomBox, false, 400},
  };
}

class BoxesOnRandomItems : public ::testing::TestWithParam<RandomCase> {};

TEST_P(BoxesOnRandomItems, EverySetGivesTheScalarSpans) {
  ExpectEverySetOnRandomItems(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LaneKernels, BoxesOnRandomItems, ::testing::ValuesIn(RandomCases()),
                         [](const auto& test) { return std::string(test.param.name); });

std::vector<BoundaryCase> BoundaryCases() {
  using C = Coordinate;
  return {
      {"WholeBoxes",
       2929u,
       Runner::kWholeItem,
       RandomBox,
       300,
       {{false, false, C::kPositionX}, {false, true, C::kBoxDepth}, {false, true, C::kBoxExtentY}},
       500},
  };
}

class BoxesWithinAnUlpOfACellBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BoxesWithinAnUlpOfACellBoundary, EverySetGivesTheScalarSpans) {
  ExpectEverySetWithinAnUlp(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LaneKernels, BoxesWithinAnUlpOfACellBoundary,
                         ::testing::ValuesIn(BoundaryCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace footprint::testing
