// The light routines' lane kernels against their scalar steps: whole cones, a cone's own outline
// points, its own row-line pass, and the ball's and section circles' passes, each on random
// lights and within an ulp of a cell boundary, on every instruction set this machine has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/lane_cases.h"

namespace footprint::testing {
namespace {

std::vector<RandomCase> RandomCases() {
  return {
      {"WholeCones", 2718u, Runner::kWholeItem, AnyCone, true, 300},
      {"ConeOutlinePoints", 6464u, Runner::kConeOutlinePoints, AnyCone, true, 200},
      {"ConeLinePasses", 4242u, Runner::kConeLinePass, AnyCone, true, 200},
      {"BallAndSectionPasses", 5151u, Runner::kLightLinePass, RandomLight, true, 200},
  };
}

class LightsOnRandomItems : public ::testing::TestWithParam<RandomCase> {};

TEST_P(LightsOnRandomItems, EverySetGivesTheScalarSpans) {
  ExpectEverySetOnRandomItems(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LaneKernels, LightsOnRandomItems, ::testing::ValuesIn(RandomCases()),
                         [](const auto& test) { return std::string(test.param.name); });

std::vector<BoundaryCase> BoundaryCases() {
  using C = Coordinate;
  return {
      {"WholeCones", 1618u, Runner::kWholeItem, AnyCone, 300, ConeSweeps(C::kForwardX, false),
       1000},
      {"ConeOutlinePoints", 7373u, Runner::kConeOutlinePoints, AnyCone, 400,
       ConeSweeps(C::kForwardY, true), 1000},
      {"ConeLinePasses", 1414u, Runner::kConeLinePass, AnyCone, 600, ConeSweeps(C::kForwardY, true),
       1000},
      {"BallAndSectionPasses",
       2323u,
       Runner::kLightLinePass,
       RandomLight,
       600,
       {{false, false, C::kPositionX},
        {false, false, C::kConeAngle},
        {false, true, C::kPositionX},
        {false, true, C::kConeAngle},
        {true, false, C::kPositionX},
        {true, false, C::kConeAngle},
        {true, true, C::kPositionX},
        {true, true, C::kConeAngle}},
       1000},
  };
}

class LightsWithinAnUlpOfACellBoundary : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(LightsWithinAnUlpOfACellBoundary, EverySetGivesTheScalarSpans) {
  ExpectEverySetWithinAnUlp(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LaneKernels, LightsWithinAnUlpOfACellBoundary,
                         ::testing::ValuesIn(BoundaryCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace footprint::testing
