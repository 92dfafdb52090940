// The lane kernels against the scalar routines on items of every kind side by side (spheres,
// cones and boxes, with NaN and infinite fields now and then): every instruction set this machine
// has must give the very spans of the scalar form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lane_cases.h"

namespace footprint::testing {
namespace {

std::vector<RandomCase> RandomCases() {
  return {
      {"WholeItemsOfEveryKind", 1207u, Runner::kWholeItem, RandomItem, false, 400},
  };
}

class ItemsOnRandomItems : public ::testing::TestWithParam<RandomCase> {};

TEST_P(ItemsOnRandomItems, EverySetGivesTheScalarSpans) {
  ExpectEverySetOnRandomItems(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LaneKernels, ItemsOnRandomItems, ::testing::ValuesIn(RandomCases()),
                         [](const auto& test) { return std::string(test.param.name); });

std::vector<BoundaryCase> BoundaryCases() {
  using C = Coordinate;
  return {
      {"WholeItemsOfEveryKind",
       3301u,
       Runner::kWholeItem,
       RandomItem,
       300,
       {{false, false, C::kPositionX}},
       100},
  };
}

class ItemsWithinAnUlpOfACellBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(ItemsWithinAnUlpOfACellBoundary, EverySetGivesTheScalarSpans) {
  ExpectEverySetWithinAnUlp(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LaneKernels, ItemsWithinAnUlpOfACellBoundary,
                         ::testing::ValuesIn(BoundaryCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace footprint::testing
