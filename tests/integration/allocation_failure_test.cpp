// A temporary allocator that fails one request, or answers empty requests with null, under the
// shipped library: the box routine gives back what it holds and aborts with an out-of-memory
// exception, the runtime reports the abort, and the next run on the same runtime is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "integration/reference_run.h"
#include "runtime/runtime.h"
#include "support/box_examples.h"
#include "support/light_examples.h"

namespace footprint::testing {
namespace {

using runtime::RunReport;
using runtime::RunStatus;
using runtime::Runtime;
using runtime::RuntimeOptions;

// A sphere, then four boxes that each cover cells, so that no box's block is all empty.
struct FailureJob {
  ReferenceJob r;
  std::vector<std::vector<RowSpan>> expected;  // per item

  explicit FailureJob(int32_t boxCount, int32_t viewCount = 2) {
    const LightExample sphere = Named(PerspectiveSphereExamples(), "Ahead");
    r.lights = {sphere.light};
    std::vector<ExpectedBlock> blocks{sphere.expected};
    const char* boxes[] = {"in front of the camera", "cut by the near plane",
                           "perspective, off centre", "a single point"};
    for (int32_t n = 0; n < boxCount; ++n) {
      const BoxExample box = Named(HandWorkedBoxExamples(), boxes[n]);
      r.boxes.push_back(box.box);
      blocks.push_back(box.expected);
    }
    PrepareRun(r, viewCount);
    for (const ExpectedBlock& b : blocks) expected.push_back(ExpandBlock(b, r.job.spansPerItem));
  }

  bool IsBox(int32_t index) const { return index % r.job.itemsPerView >= 1; }
  const std::vector<RowSpan>& Expected(int32_t index) const {
    return expected[static_cast<size_t>(index % r.job.itemsPerView)];
  }
};

enum class Outcome { Done, Reset, Untaken, Other };

// What became of an index's block: its item's block, the empty block the driver reset it to
// (a box that aborted), the spans as they were before the run (never taken), or anything else.
Outcome BlockOutcome(const FailureJob& f, int32_t index) {
  const std::vector<RowSpan> block = BlockAt(f.r, index);
  const auto all = [&](RowSpan value) {
    return std::all_of(block.begin(), block.end(), [&](RowSpan s) { return s == value; });
  };
  if (block == f.Expected(index)) return Outcome::Done;
  if (all(kEmptySpan)) return Outcome::Reset;
  if (all(kStaleSpan)) return Outcome::Untaken;
  return Outcome::Other;
}

void ExpectOutOfMemoryAbort(const RunReport& report) {
  EXPECT_EQ(report.status, RunStatus::Aborted)
      << runtime::ToString(report.status) << ": " << report.message;
  EXPECT_EQ(report.abortType, names::kOutOfMemory);
  EXPECT_EQ(report.message, names::kTempAllocatorNoMemory);
  EXPECT_EQ(report.allocator.injectedFailures, 1);
  // The routine gave back the arrays it held before it aborted, and the other worker finished
  // the box it was on.
  EXPECT_EQ(report.allocator.leakedBlocks, 0);
  EXPECT_EQ(report.allocator.frees, report.allocator.blocksAllocated);
}

// After the abort, a run that asks for fewer blocks than the failing request number is Ok and
// correct on the same runtime.
void ExpectNextRunWhole(Runtime& runtime, int64_t failAt) {
  const int32_t boxes = static_cast<int32_t>(std::min<int64_t>((failAt - 1) / 3, 4));
  FailureJob next(boxes, 1);
  const RunReport report = runtime.Run(next.r.job, 1);
  ASSERT_TRUE(report.ok()) << runtime::ToString(report.status) << ": " << report.message;
  EXPECT_EQ(report.allocator.injectedFailures, 0);
  EXPECT_EQ(report.allocator.leakedBlocks, 0);
  for (int32_t index = 0; index < IndexCount(next.r); ++index) {
    EXPECT_EQ(BlockAt(next.r, index), next.Expected(index)) << "index " << index;
  }
}

// One worker takes the indices in order, so the failing request belongs to box view
// (n - 1) / 3: the boxes before it are done, its block is left reset, nothing after it is taken.
TEST(AllocationFailure, OnOneWorkerAbortsAtTheFailingBox) {
  FailureJob f(4);
  const int64_t requests = 3 * 4 * 2;
  for (int64_t n = 1; n <= requests; ++n) {
    SCOPED_TRACE("failing request " + std::to_string(n));
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1, .failAllocateAt = n});
    PrepareRun(f.r);
    ExpectOutOfMemoryAbort(runtime.Run(f.r.job, 2));
    int32_t boxView = 0;
    const int32_t failing = static_cast<int32_t>((n - 1) / 3);
    for (int32_t index = 0; index < IndexCount(f.r); ++index) {
      Outcome expected = Outcome::Untaken;
      if (f.IsBox(index)) {
        if (boxView < failing) expected = Outcome::Done;
        if (boxView == failing) expected = Outcome::Reset;
        ++boxView;
      } else if (boxView <= failing) {
        expected = Outcome::Done;
      }
      EXPECT_EQ(BlockOutcome(f, index), expected) << "index " << index;
    }
    EXPECT_TRUE(TailUntouched(f.r));
    ExpectNextRunWhole(runtime, n);
  }
}

// Two workers: which box meets the failing request depends on timing, but exactly one box is
// left reset, every other block is done or untaken, and the run is never Ok.
TEST(AllocationFailure, OnTwoWorkersAbortsAtExactlyOneBox) {
  FailureJob f(4);
  const int64_t requests = 3 * 4 * 2;
  for (int64_t n = 1; n <= requests; ++n) {
    SCOPED_TRACE("failing request " + std::to_string(n));
    Runtime runtime(FOOTPRINT_LIBRARY_PATH,
                    RuntimeOptions{.threads = 2, .batchSize = 1, .failAllocateAt = n});
    PrepareRun(f.r);
    ExpectOutOfMemoryAbort(runtime.Run(f.r.job, 2));
    int32_t reset = 0;
    for (int32_t index = 0; index < IndexCount(f.r); ++index) {
      const Outcome outcome = BlockOutcome(f, index);
      EXPECT_NE(outcome, Outcome::Other) << "index " << index;
      if (outcome == Outcome::Reset) {
        EXPECT_TRUE(f.IsBox(index)) << "index " << index;
        ++reset;
      }
    }
    EXPECT_EQ(reset, 1);
    EXPECT_TRUE(TailUntouched(f.r));
    ExpectNextRunWhole(runtime, n);
  }
}

// A host that answers the empty array of a box outside the depth range with null: the routine
// writes nothing through it, disposes it with one look at its handle, and the run is Ok.
TEST(AllocationFailure, NullForAnEmptyHullIsNoFault) {
  ReferenceJob r;
  r.boxes = {MakeBox({0, 0, 5}, {1, 1, 1}), MakeBox({0, 0, -0.05f}, {1, 1, 0.04f}),
             MakeBox({0, 0, -200}, {1, 1, 1}),
             Named(HandWorkedBoxExamples(), "in front of the camera").box};
  const std::vector<int64_t> hullBytes{0, 0, 0, 64};
  PrepareRun(r);
  const std::vector<RowSpan> empty(static_cast<size_t>(r.job.spansPerItem), kEmptySpan);
  const std::vector<RowSpan> inFront = ExpandBlock(
      Named(HandWorkedBoxExamples(), "in front of the camera").expected, r.job.spansPerItem);

  Runtime runtime(
      FOOTPRINT_LIBRARY_PATH,
      RuntimeOptions{.threads = 2, .batchSize = 1, .recordCalls = true, .nullForZeroSize = true});
  RunUntilBothWorkersTakePart(runtime, r, [&](const RunReport& report) {
    ASSERT_TRUE(report.ok()) << runtime::ToString(report.status) << ": " << report.message;
    EXPECT_EQ(report.allocator.zeroSizeRequests, 3 * 2);
    EXPECT_EQ(report.allocator.blocksAllocated, 4 * 3 * 2 - 3 * 2);
    EXPECT_EQ(report.allocator.frees, report.allocator.blocksAllocated);
    EXPECT_EQ(report.allocator.leakedBlocks, 0);
    for (int32_t index = 0; index < IndexCount(r); ++index) {
      EXPECT_EQ(BlockAt(r, index), index % 4 == 3 ? inFront : empty) << "index " << index;
    }
    EXPECT_TRUE(CallsFollowTheRanges(report, 2, [&](int32_t worker, int32_t index) {
      const int64_t bytes = hullBytes[static_cast<size_t>(index % 4)];
      return BoxCalls(worker, false, bytes, bytes == 0);
    }));
  });
}

}  // namespace
}  // namespace footprint::testing
