// The temporary arrays' Dispose refuses an array that is not the temporary allocator's. The box
// routine never hands it one, so the scripted library reaches that abort directly, in the
// middle of a two-worker job whose other indices hold and give back temporary arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "footprint/runtime.h"
#include "runtime/scripted_ops.h"

namespace footprint::runtime {
namespace {

using namespace footprint::testing;

constexpr uint32_t kPattern = 0x12345678u;
constexpr int32_t kSpansPerItem = 2;
constexpr int32_t kItems = 400;

constexpr int32_t kBatch = 4;
constexpr int32_t kSecondHalf = kItems / 2;
// Half-way through the second worker's half, while the first is still busy with its own.
constexpr int32_t kAborting = kSecondHalf + kItems / 4;

// One view of kItems scripted items on a 1 x 1 grid, every item taking two temporary arrays.
// Each of the two workers starts on its own half of the indices; the first index of each half
// waits for the other, so both workers are inside the job before anything else runs.
struct LoadScript {
  std::vector<LightRecord> lights = std::vector<LightRecord>(kItems);
  std::vector<uint32_t> spans = std::vector<uint32_t>(kItems * kSpansPerItem, kPattern);
  int32_t meetings = 0;
  FootprintJob job{};

  LoadScript() {
    for (LightRecord& light : lights) light.kind = kOpBoxArrays;
    for (int32_t index : {0, kSecondHalf}) {
      int32_t* counter = &meetings;
      lights[index].kind = kOpMeet;
      std::memcpy(lights[index].hostBytes0, &counter, sizeof counter);
    }
    job.itemsPerView = kItems;
    job.lights = DescribeArray(lights.data(), kItems);
    job.gridSize = {1, 1};
    job.spansPerItem = kSpansPerItem;
    job.spans = DescribeArray(spans.data(), static_cast<int32_t>(spans.size()));
  }

  RowSpan Element(int32_t index, int32_t n) const {
    RowSpan s;
    std::memcpy(&s, &spans[static_cast<size_t>(index * kSpansPerItem + n)], sizeof s);
    return s;
  }
};

// Every index ran, in its own block, and its arrays came back.
void ExpectEveryIndexDone(const LoadScript& script, const RunReport& report) {
  ASSERT_TRUE(report.ok()) << ToString(report.status) << ": " << report.message;
  for (int32_t i = 0; i < kItems; ++i) {
    const RowSpan head = script.Element(i, 0);
    ASSERT_EQ(head.first, i);
    ASSERT_EQ(head.last, script.lights[static_cast<size_t>(i)].kind);
    ASSERT_EQ(script.Element(i, 1).first, 1) << "index " << i;
  }
  constexpr int64_t kArrays = 2 * (kItems - 2);
  EXPECT_EQ(report.allocator.blocksAllocated, kArrays);
  EXPECT_EQ(report.allocator.frees, kArrays);
  EXPECT_EQ(report.allocator.handlesReleased, kArrays);
  EXPECT_EQ(report.allocator.leakedBlocks, 0);
}

struct ForeignDispose {
  const char* name;
  ScriptOp op;
  const char* message;
};

class DisposeAbort : public ::testing::TestWithParam<ForeignDispose> {};

// Each round aborts half-way through, while the other worker is taking and giving back arrays,
// then runs the same job cleanly on the same workers. The runtime reports a HostFault, not
// Aborted, if either worker's chain head was left changed, so the exact status also checks that
// both threads' chains came back.
TEST_P(DisposeAbort, ReachesTheCallerMidJobAndTheNextJobRuns) {
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH,
                  RuntimeOptions{.threads = 2, .batchSize = kBatch});
  for (int round = 0; round < 25; ++round) {
    LoadScript aborting;
    aborting.lights[kAborting].kind = GetParam().op;
    const RunReport report = runtime.Run(aborting.job, 1);
    ASSERT_EQ(report.status, RunStatus::Aborted) << report.message;
    EXPECT_EQ(report.abortType, names::kInvalidOperation);
    EXPECT_EQ(report.message, GetParam().message);
    EXPECT_EQ(report.allocator.doubleFrees + report.allocator.unknownFrees, 0);
    ASSERT_EQ(aborting.Element(kSecondHalf, 1).first, 1) << "the workers did not meet";

    LoadScript clean;
    ExpectEveryIndexDone(clean, runtime.Run(clean.job, 1));
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Labels, DisposeAbort,
                         ::testing::Values(ForeignDispose{"Unlabelled", kOpDisposeUnlabelled,
                                                          names::kDisposeInvalidAllocator},
                                           ForeignDispose{"CustomAllocator", kOpDisposeCustom,
                                                          names::kDisposeCustomAllocator}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace footprint::runtime
