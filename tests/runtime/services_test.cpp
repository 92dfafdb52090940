// The host services as a job library sees them, through the scripted library: the real exports
// and abort trampoline, with each index performing the operation its light record names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "footprint/runtime.h"
#include "runtime/worker.h"
#include "scripted_ops.h"

namespace footprint::runtime {
namespace {

using namespace footprint::testing;

constexpr uint32_t kPattern = 0x12345678u;
constexpr int32_t kSpansPerItem = 2;

// Items that perform the given operations, on a 1 x 1 grid, with spans for two views.
struct Script {
  std::vector<LightRecord> lights;
  std::vector<uint32_t> spans;
  FootprintJob job{};

  explicit Script(const std::vector<ScriptOp>& ops)
      : lights(ops.size()), spans(2 * ops.size() * kSpansPerItem, kPattern) {
    for (size_t n = 0; n < ops.size(); ++n) lights[n].kind = ops[n];
    job.itemsPerView = static_cast<int32_t>(ops.size());
    job.lights = DescribeArray(lights.data(), job.itemsPerView);
    job.gridSize = {1, 1};
    job.spansPerItem = kSpansPerItem;
    job.spans = DescribeArray(spans.data(), static_cast<int32_t>(spans.size()));
  }

  bool Ran(int32_t index) const {
    return spans[static_cast<size_t>(index * kSpansPerItem)] != kPattern;
  }
  int16_t Allocated(int32_t index) const {
    RowSpan s;
    std::memcpy(&s, &spans[static_cast<size_t>(index * kSpansPerItem + 1)], sizeof s);
    return s.first;
  }
};

std::vector<std::string> Described(const RunReport& report) {
  std::vector<std::string> out;
  for (const HostCallRecord& call : report.calls) out.push_back(Describe(call));
  return out;
}

TEST(Services, ResolverKnowsEveryNameAndNothingElse) {
  std::set<void*> addresses;
  for (const char* name : names::kServiceNames) {
    void* address = ResolveService(name);
    EXPECT_NE(address, nullptr) << name;
    addresses.insert(address);
  }
  EXPECT_EQ(addresses.size(), 12u);
  EXPECT_EQ(ResolveService("Host.Memory::Reallocate"), nullptr);
  EXPECT_EQ(ResolveService("host_abort "), nullptr);
  EXPECT_EQ(ResolveService(nullptr), nullptr);
}

TEST(Services, TemporaryArrayCallSequenceIsRecorded) {
  Script script({kOpTempArray});
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH, RuntimeOptions{.recordCalls = true});
  const RunReport report = runtime.Run(script.job, 1);
  ASSERT_TRUE(report.ok()) << report.message;
  // One call per line, in the order they are made.
  // clang-format off
  const std::vector<std::string> expected = {
      "GetWorkRange() -> [0, 1) on worker 0",
      "Allocate(96, label 2) on worker 0",
      "GetTempMemoryHandle() on worker 0",
      "AreHandlesPatched() -> 0 on worker 0",
      "IsDefaultValue() -> 0 on worker 0",
      "IsTempMemoryHandle() -> 1 on worker 0",
      "GetTempMemoryHandle() on worker 0",
      "Release() on worker 0",
      "Free(label 2, 96 bytes) on worker 0",
      "GetWorkRange() -> none on worker 0",
  };
  // clang-format on
  EXPECT_EQ(Described(report), expected);
  EXPECT_EQ(report.allocator.allocateCalls, 1);
  EXPECT_EQ(report.allocator.bytesAllocated, 96);
  EXPECT_EQ(report.allocator.frees, 1);
  EXPECT_EQ(report.allocator.handlesIssued, 2);
  EXPECT_EQ(report.allocator.handlesReleased, 1);
  EXPECT_EQ(report.allocator.leakedBlocks, 0);
}

TEST(Services, RecordingIsOffByDefault) {
  Script script({kOpTempArray, kOpTempArray});
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH);
  const RunReport report = runtime.Run(script.job, 1);
  ASSERT_TRUE(report.ok()) << report.message;
  EXPECT_TRUE(report.calls.empty());
  EXPECT_EQ(report.allocator.frees, 2);
}

struct Misuse {
  const char* name;
  ScriptOp op;
  int64_t AllocatorStats::*counter;  // null for faults that are not the allocator's
  const char* message;

  friend void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.name; }
};

class Misused : public ::testing::TestWithParam<Misuse> {};

// Each misuse fails the run as a host fault with a message that says what happened; the
// runtime stays usable for the next run. The worker's allocator keeps blocks for reuse once they
// leave its quarantine, so each misuse is also made after enough arrays that the blocks it
// touches are reused ones.
TEST_P(Misused, IsReportedAsAHostFault) {
  const Misuse& misuse = GetParam();
  for (const size_t arraysBefore : {size_t{1}, size_t{100}}) {
    SCOPED_TRACE(arraysBefore);
    std::vector<ScriptOp> ops(arraysBefore, kOpTempArray);
    ops.push_back(misuse.op);
    ops.push_back(kOpTempArray);
    Script script(ops);
    Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH);
    const RunReport report = runtime.Run(script.job, 1);
    EXPECT_EQ(report.status, RunStatus::HostFault);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.message, misuse.message);
    if (misuse.counter != nullptr) {
      EXPECT_EQ(report.allocator.*misuse.counter, 1);
    }
    EXPECT_TRUE(script.Ran(static_cast<int32_t>(arraysBefore) + 1));

    Script clean({kOpTempArray});
    const RunReport next = runtime.Run(clean.job, 1);
    EXPECT_TRUE(next.ok()) << next.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Misuses, Misused,
    ::testing::Values(
        Misuse{"Leak", kOpLeak, &AllocatorStats::leakedBlocks,
               "1 temporary block(s) not freed by the end of the run"},
        Misuse{"DoubleFree", kOpDoubleFree, &AllocatorStats::doubleFrees,
               "1 temporary block(s) freed twice"},
        Misuse{"LabelMismatch", kOpLabelMismatch, &AllocatorStats::labelMismatches,
               "1 Free call(s) with a label other than the block's allocation label"},
        Misuse{"UnknownFree", kOpUnknownFree, &AllocatorStats::unknownFrees,
               "1 Free call(s) with an address the allocator did not hand out"},
        Misuse{"Overrun", kOpOverrun, &AllocatorStats::overruns,
               "1 temporary block(s) written past their end"},
        Misuse{"BadRelease", kOpBadRelease, &AllocatorStats::badReleases,
               "1 Release call(s) with a handle that is not a temporary-memory handle"},
        Misuse{"CallCreate", kOpCallCreate, nullptr, FOOTPRINT_SERVICE_CREATE " was called"},
        Misuse{"BreakChain", kOpBreakChain, nullptr, "frame chain head not restored on worker 0"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Abort, IsReportedWithTypeAndMessageAndStopsTheRun) {
  Script script({kOpNothing, kOpAbort, kOpNothing, kOpNothing});
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH, RuntimeOptions{.batchSize = 1});
  const RunReport report = runtime.Run(script.job, 1);
  EXPECT_EQ(report.status, RunStatus::Aborted);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.abortType, kScriptAbortType);
  EXPECT_EQ(report.message, kScriptAbortMessage);
  EXPECT_TRUE(script.Ran(0));
  EXPECT_TRUE(script.Ran(1));
  EXPECT_FALSE(script.Ran(2));  // no index is handed out after the abort
  EXPECT_FALSE(script.Ran(3));

  // The worker came back from the jump intact, chain head included.
  Script clean({kOpTempArray, kOpNothing});
  const RunReport next = runtime.Run(clean.job, 1);
  EXPECT_TRUE(next.ok()) << next.message;
}

TEST(Abort, OnTwoWorkersIsNeverSuccess) {
  std::vector<ScriptOp> ops(200, kOpTempArray);
  ops[150] = kOpAbort;
  Script script(ops);
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 2});
  for (int round = 0; round < 20; ++round) {
    const RunReport report = runtime.Run(script.job, 2);
    ASSERT_EQ(report.status, RunStatus::Aborted) << report.message;
    ASSERT_EQ(report.abortType, kScriptAbortType);
  }
}

// Records run in one round are reported one by one: an abort stops its own record only, and a
// fault of one record is not another's.
TEST(RunMany, ReportsEachRecordOnItsOwn) {
  for (int threads : {1, 2}) {
    Script clean({kOpTempArray, kOpNothing, kOpTempArray});
    Script aborting({kOpNothing, kOpAbort, kOpNothing, kOpNothing});
    Script leaking({kOpLeak, kOpNothing});
    Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH,
                    RuntimeOptions{.threads = threads, .batchSize = 1});
    const std::vector<FootprintJob> jobs = {clean.job, aborting.job, leaking.job};
    const std::vector<RunReport> reports = runtime.RunMany(jobs, 1);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].ok()) << reports[0].message;
    EXPECT_EQ(reports[0].allocator.blocksAllocated, 2);
    EXPECT_EQ(reports[1].status, RunStatus::Aborted);
    EXPECT_EQ(reports[1].abortType, kScriptAbortType);
    EXPECT_EQ(reports[2].status, RunStatus::HostFault);
    EXPECT_EQ(reports[2].message, "1 temporary block(s) not freed by the end of the run");
    for (int32_t index = 0; index < 3; ++index) EXPECT_TRUE(clean.Ran(index));
    for (int32_t index = 0; index < 2; ++index) EXPECT_TRUE(leaking.Ran(index));
    if (threads == 1) {
      EXPECT_FALSE(aborting.Ran(2));  // nothing of its own after the abort
    }
  }
}

TEST(RunMany, ARefusedRecordRunsNothing) {
  Script first({kOpNothing});
  Script second({kOpNothing});
  FootprintJob broken = second.job;
  broken.spansPerItem = 0;
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const std::vector<RunReport> reports = runtime.RunMany({{first.job, broken}}, 1);
  ASSERT_EQ(reports.size(), 2u);
  for (const RunReport& report : reports) {
    EXPECT_EQ(report.status, RunStatus::Refused);
    EXPECT_EQ(report.message.rfind("record 1: ", 0), 0u) << report.message;
  }
  EXPECT_FALSE(first.Ran(0));
  EXPECT_TRUE(runtime.RunMany({}, 1).empty());
}

// An abort leaves the arrays not yet given back with the host; that is not a leak of the job.
TEST(Abort, BlocksLeftByAnAbortAreNotAFault) {
  Script script({kOpLeak, kOpAbort});
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH);
  const RunReport report = runtime.Run(script.job, 1);
  EXPECT_EQ(report.status, RunStatus::Aborted);
  EXPECT_EQ(report.allocator.leakedBlocks, 1);
}

TEST(Abort, WithABrokenChainIsAHostFaultThatStillNamesTheAbort) {
  Script script({kOpBreakChain, kOpAbort});
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH);
  const RunReport report = runtime.Run(script.job, 1);
  EXPECT_EQ(report.status, RunStatus::HostFault);
  EXPECT_EQ(report.abortType, kScriptAbortType);
  EXPECT_NE(report.message.find("frame chain head not restored"), std::string::npos)
      << report.message;
  EXPECT_NE(report.message.find(kScriptAbortMessage), std::string::npos) << report.message;
}

TEST(Allocator, FailsTheNthRequestOfEachRun) {
  Script script({kOpZeroSize, kOpLeak, kOpZeroSize});
  script.lights[1].kind = kOpZeroSize;
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH, RuntimeOptions{.failAllocateAt = 2});
  for (int round = 0; round < 2; ++round) {
    const RunReport report = runtime.Run(script.job, 1);
    ASSERT_TRUE(report.ok()) << report.message;
    EXPECT_EQ(script.Allocated(0), 1);
    EXPECT_EQ(script.Allocated(1), 0);
    EXPECT_EQ(script.Allocated(2), 1);
    EXPECT_EQ(report.allocator.allocateCalls, 3);
    EXPECT_EQ(report.allocator.injectedFailures, 1);
    EXPECT_EQ(report.allocator.blocksAllocated, 2);
  }
}

TEST(Allocator, ZeroSizeGivesABlockUnlessToldOtherwise) {
  Script script({kOpZeroSize, kOpZeroSize});
  Runtime blocks(FOOTPRINT_SCRIPTED_LIBRARY_PATH);
  RunReport report = blocks.Run(script.job, 1);
  ASSERT_TRUE(report.ok()) << report.message;
  EXPECT_EQ(script.Allocated(0), 1);
  EXPECT_EQ(report.allocator.zeroSizeRequests, 2);
  EXPECT_EQ(report.allocator.frees, 2);

  Runtime nulls(FOOTPRINT_SCRIPTED_LIBRARY_PATH, RuntimeOptions{.nullForZeroSize = true});
  report = nulls.Run(script.job, 1);
  ASSERT_TRUE(report.ok()) << report.message;
  EXPECT_EQ(script.Allocated(0), 0);
  EXPECT_EQ(script.Allocated(1), 0);
  EXPECT_EQ(report.allocator.zeroSizeRequests, 2);
  EXPECT_EQ(report.allocator.frees, 0);
}

// Every index runs exactly once however the batches fall, and the recording lists worker 0's
// calls before worker 1's.
TEST(WorkRange, HandsOutEveryIndexOnceInBatches) {
  std::vector<ScriptOp> ops(23, kOpTempArray);
  Script script(ops);
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH,
                  RuntimeOptions{.threads = 2, .batchSize = 5, .recordCalls = true});
  for (int round = 0; round < 10; ++round) {
    std::fill(script.spans.begin(), script.spans.end(), kPattern);
    const RunReport report = runtime.Run(script.job, 2);
    ASSERT_TRUE(report.ok()) << report.message;
    std::vector<int> seen(46, 0);
    int32_t previousWorker = 0;
    int none = 0;
    for (const HostCallRecord& call : report.calls) {
      ASSERT_GE(call.worker, previousWorker);
      previousWorker = call.worker;
      if (call.service != HostService::GetWorkRange) continue;
      if (call.value < 0) {
        ++none;
        continue;
      }
      ASSERT_LE(call.extra - call.value, 5);
      for (int64_t i = call.value; i < call.extra; ++i) ++seen[static_cast<size_t>(i)];
    }
    EXPECT_EQ(none, 2);  // each worker is told once that nothing is left
    for (int32_t i = 0; i < 46; ++i) {
      ASSERT_EQ(seen[static_cast<size_t>(i)], 1) << i;
      ASSERT_TRUE(script.Ran(i)) << i;
    }
    EXPECT_EQ(report.allocator.frees, 46);
  }
}

// Worker 0 holds index 0 until index 5, the first of the second batch of its own half, has been
// reached. Only worker 1 can reach it, once its own half is done, by taking batches from worker
// 0's half; without that the two never meet.
TEST(WorkRange, AWorkerWithNothingLeftTakesFromTheOthersShare) {
  std::vector<ScriptOp> ops(40, kOpTempArray);
  Script script(ops);
  int32_t meetings = 0;
  int32_t* counter = &meetings;
  for (int32_t index : {0, 5}) {
    script.lights[static_cast<size_t>(index)].kind = kOpMeet;
    std::memcpy(script.lights[static_cast<size_t>(index)].hostBytes0, &counter, sizeof counter);
  }
  Runtime runtime(FOOTPRINT_SCRIPTED_LIBRARY_PATH,
                  RuntimeOptions{.threads = 2, .batchSize = 5, .recordCalls = true});
  const RunReport report = runtime.Run(script.job, 1);
  ASSERT_TRUE(report.ok()) << report.message;
  EXPECT_EQ(script.Allocated(0), 1) << "the workers did not meet";
  EXPECT_EQ(script.Allocated(5), 1) << "the workers did not meet";
  // Worker 0's own run is [0, 20) and worker 1's [20, 40). The two meeting indices both lie in
  // worker 0's run and neither can finish until the other is reached, so one of them must have
  // been taken by worker 1, once its own run was used up. Which one depends on which thread
  // starts first, so either is right.
  std::vector<std::string> ranges;
  for (const HostCallRecord& call : report.calls) {
    if (call.service == HostService::GetWorkRange && call.value >= 0) {
      ranges.push_back(std::to_string(call.worker) + ":" + std::to_string(call.value));
    }
  }
  const auto took = [&](const char* range) {
    return std::find(ranges.begin(), ranges.end(), range) != ranges.end();
  };
  EXPECT_TRUE(took("1:20"));
  EXPECT_TRUE(took("1:0") || took("1:5")) << "worker 1 never took from worker 0's run";
}

}  // namespace
}  // namespace footprint::runtime
