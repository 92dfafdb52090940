// The light examples of the reference view, run through the shipped library's job entry on two
// worker threads: every example is an item of both views, once in table order and once in
// reverse, so that neighbouring indices of different lights go to different workers in small
// batches. Each block must equal the example's block exactly.
#include "support/light_examples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "integration/reference_run.h"

namespace footprint::testing {
namespace {

using runtime::Runtime;
using runtime::RuntimeOptions;

struct ExampleGroup {
  std::string name;
  bool orthographic;
  std::vector<LightExample> examples;  // all with the same depth limits
};

void PrintTo(const ExampleGroup& group, std::ostream* os) {
  *os << group.name;
}

// The tables, split by projection and by depth limits, since those belong to the whole job.
std::vector<ExampleGroup> Groups() {
  std::vector<LightExample> perspective = PerspectiveSphereExamples();
  for (const LightExample& e : PerspectiveConeExamples()) perspective.push_back(e);
  std::vector<ExampleGroup> groups{{"Perspective", false, perspective}};
  for (const LightExample& e : OrthographicExamples()) {
    auto same = std::find_if(groups.begin() + 1, groups.end(), [&](const ExampleGroup& g) {
      return g.examples[0].nearPlane == e.nearPlane && g.examples[0].farPlane == e.farPlane;
    });
    if (same == groups.end()) {
      // Named after the projection, and after the first example where the limits are its own.
      groups.push_back({groups.size() == 1 ? "Orthographic" : "Orthographic" + e.name, true, {e}});
    } else {
      same->examples.push_back(e);
    }
  }
  return groups;
}

class LightExamplesOnTwoThreads : public ::testing::TestWithParam<ExampleGroup> {};

TEST_P(LightExamplesOnTwoThreads, EveryBlockIsTheExamplesBlock) {
  const ExampleGroup& group = GetParam();
  // The table in order, then reversed, then the whole again until each view holds some
  // thousand items: long enough a run for both workers to take part.
  std::vector<LightExample> items = group.examples;
  items.insert(items.end(), group.examples.rbegin(), group.examples.rend());
  while (items.size() < 1000) {
    const std::vector<LightExample> copy = items;
    items.insert(items.end(), copy.begin(), copy.end());
  }

  ReferenceJob r(group.orthographic);
  r.job.nearPlane = items[0].nearPlane;
  r.job.farPlane = items[0].farPlane;
  for (const LightExample& e : items) r.lights.push_back(e.light);
  PrepareRun(r);
  std::vector<std::vector<RowSpan>> expected;
  for (const LightExample& e : items) {
    expected.push_back(ExpandBlock(e.expected, r.job.spansPerItem));
  }

  Runtime runtime(FOOTPRINT_LIBRARY_PATH,
                  RuntimeOptions{.threads = 2, .batchSize = 3, .recordCalls = true});
  const int32_t itemCount = static_cast<int32_t>(items.size());
  RunUntilBothWorkersTakePart(runtime, r, [&](const runtime::RunReport& report) {
    ASSERT_TRUE(report.ok()) << runtime::ToString(report.status) << ": " << report.message;
    EXPECT_EQ(report.allocator.allocateCalls, 0) << "a light took temporary memory";
    for (int32_t index = 0; index < IndexCount(r); ++index) {
      const size_t item = static_cast<size_t>(index % itemCount);
      ASSERT_EQ(BlockAt(r, index), expected[item]) << items[item].name << " at index " << index;
    }
    EXPECT_TRUE(TailUntouched(r));
  });
}

INSTANTIATE_TEST_SUITE_P(Tables, LightExamplesOnTwoThreads, ::testing::ValuesIn(Groups()),
                         [](const ::testing::TestParamInfo<ExampleGroup>& group) {
                           return group.param.name;
                         });

}  // namespace
}  // namespace footprint::testing
