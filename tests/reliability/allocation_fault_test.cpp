// The temporary allocator failing at every one of a box job's requests in turn. The box routine
// must give back what it holds and abort with an out-of-memory exception; it must never write
// through the null block, never report a box as covering nothing, and leave the runtime able to
// run the next job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "mixed_scene.h"
#include "runtime/runtime.h"

namespace footprint::runtime {
namespace {

using footprint::testing::MixedScene;

bool SameSpans(const std::vector<RowSpan>& a, const std::vector<RowSpan>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(RowSpan)) == 0;
}

// A failed request ends the run Aborted with the out-of-memory exception, with every block given
// back first. A request that fails harmlessly (an empty array's block) may leave the run Ok, and
// then the answer must be the full one.
void ExpectFailureIsReported(const SceneResult& result, const SceneResult& clean, int64_t n) {
  const RunReport& report = result.report;
  ASSERT_TRUE(report.status == RunStatus::Aborted || report.status == RunStatus::Ok)
      << "n = " << n << ": " << ToString(report.status) << ": " << report.message;
  EXPECT_EQ(report.allocator.injectedFailures, n <= report.allocator.allocateCalls ? 1 : 0);
  EXPECT_EQ(report.allocator.leakedBlocks, 0) << "n = " << n;
  if (report.status == RunStatus::Aborted) {
    EXPECT_EQ(report.abortType, names::kOutOfMemory) << "n = " << n;
    EXPECT_EQ(report.message, names::kTempAllocatorNoMemory) << "n = " << n;
  } else {
    EXPECT_TRUE(SameSpans(result.spans, clean.spans)) << "n = " << n << " lost coverage";
  }
}

class AllocationFailure : public ::testing::TestWithParam<int> {};

TEST_P(AllocationFailure, AtEveryRequestIsAnAbortOrTheFullAnswer) {
  const int threads = GetParam();
  const Scene scene = MixedScene(21, 4, 12, Projection::Perspective, 2);
  Runtime plain(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads});
  const SceneResult clean = plain.RunScene(scene);
  ASSERT_TRUE(clean.ok()) << clean.report.message;
  const int64_t calls = clean.report.allocator.allocateCalls;
  ASSERT_GT(calls, 24);  // two views of twelve boxes, at least one request each

  int64_t aborted = 0;
  for (int64_t n = 1; n <= calls + 1; ++n) {
    Runtime failing(FOOTPRINT_LIBRARY_PATH,
                    RuntimeOptions{.threads = threads, .batchSize = 2, .failAllocateAt = n});
    const SceneResult result = failing.RunScene(scene);
    ExpectFailureIsReported(result, clean, n);
    if (result.report.status == RunStatus::Aborted) ++aborted;
    if (n == calls + 1) {
      EXPECT_TRUE(result.ok()) << "a run whose requests all succeeded failed: "
                               << result.report.message;
    }
    // The same workers, back from the abort, meet the same failure in the next run (the count
    // restarts with every run) and report it the same way.
    const SceneResult again = failing.RunScene(scene);
    ExpectFailureIsReported(again, clean, n);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(aborted, calls / 2);

  const SceneResult after = plain.RunScene(scene);
  ASSERT_TRUE(after.ok()) << after.report.message;
  EXPECT_TRUE(SameSpans(after.spans, clean.spans));
}

INSTANTIATE_TEST_SUITE_P(Workers, AllocationFailure, ::testing::Values(1, 2),
                         [](const auto& test) { return std::to_string(test.param) + "Threads"; });

}  // namespace
}  // namespace footprint::runtime
