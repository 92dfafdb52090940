// Jobs on the reference view for runs of the shipped library through the runtime: many items,
// two views, output blocks looked up by job index, and host call recordings checked against
// the sequence every box must make.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "support/reference_job.h"

namespace footprint::runtime {
inline void PrintTo(const HostCallRecord& call, std::ostream* os) {
  *os << Describe(call);
}
}  // namespace footprint::runtime

namespace footprint::testing {

// What the spans hold before a run: neither empty nor anything a routine writes, so a block
// the driver did not reset, or an element written outside every block, stands out.
inline constexpr RowSpan kStaleSpan{0x5a5a, 0x5a5a};

// Extra elements after the last block, which must keep kStaleSpan.
inline constexpr int32_t kTailElements = 7;

// The example called `name` in one of the example tables.
template <typename Example>
Example Named(const std::vector<Example>& table, const std::string& name) {
  for (const Example& e : table) {
    if (e.name == name) return e;
  }
  ADD_FAILURE() << "no example named " << name;
  return table[0];
}

// Turns `r` (a ReferenceJob of either projection) into a job of its lights followed by its boxes
// as the items of each of `viewCount` views, both views the reference view, with `spare` empty
// elements after the rows of every block.
inline void PrepareRun(ReferenceJob& r, int32_t viewCount = 2, int32_t spare = 0) {
  r.job.itemsPerView = static_cast<int32_t>(r.lights.size() + r.boxes.size());
  r.job.spansPerItem = r.job.gridSize.y + 1 + spare;
  const int32_t used = viewCount * r.job.itemsPerView * r.job.spansPerItem;
  r.spans.assign(static_cast<size_t>(used + kTailElements), kStaleSpan);
  r.Bind();
  r.job.spans.length = used;
}

inline int32_t IndexCount(const ReferenceJob& r) {
  return static_cast<int32_t>(r.spans.size() - kTailElements) / r.job.spansPerItem;
}

// The block of job index `index` (view x itemsPerView + item).
inline std::vector<RowSpan> BlockAt(const ReferenceJob& r, int32_t index) {
  const auto first = r.spans.begin() + static_cast<std::ptrdiff_t>(index) * r.job.spansPerItem;
  return std::vector<RowSpan>(first, first + r.job.spansPerItem);
}

inline ::testing::AssertionResult TailUntouched(const ReferenceJob& r) {
  for (size_t n = r.spans.size() - kTailElements; n < r.spans.size(); ++n) {
    if (!(r.spans[n] == kStaleSpan)) {
      return ::testing::AssertionFailure() << "element " << n << " past the last block was written";
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether both workers of a recorded run were handed indices.
inline bool BothWorkersTookPart(const runtime::RunReport& report) {
  bool took[2] = {false, false};
  for (const runtime::HostCallRecord& call : report.calls) {
    if (call.service == runtime::HostService::GetWorkRange && call.value >= 0 && call.worker < 2) {
      took[call.worker] = true;
    }
  }
  return took[0] && took[1];
}

// Runs `r` for two views on `runtime` (two workers, recording calls), with `check` after every
// run, until both workers have been handed indices or `attempts` runs are done. Which worker
// takes which batch is up to the scheduler: on a busy machine one worker may empty the counter
// before the other is woken, so a single run may not interleave at all. Returns the number of
// runs made.
inline int RunUntilBothWorkersTakePart(runtime::Runtime& runtime, ReferenceJob& r,
                                       const std::function<void(const runtime::RunReport&)>& check,
                                       int attempts = 25) {
  for (int run = 1; run <= attempts; ++run) {
    const size_t used = r.spans.size() - kTailElements;
    std::fill(r.spans.begin(), r.spans.begin() + static_cast<std::ptrdiff_t>(used), kStaleSpan);
    const runtime::RunReport report = runtime.Run(r.job, 2);
    check(report);
    if (::testing::Test::HasFailure() || BothWorkersTookPart(report)) return run;
  }
  return attempts;
}

// How one box's temporary arrays pass through the host: three taken (96, 256 and
// 8 x clipCount bytes), then given back newest first: hull, clip points, corners. Each give-back
// asks whether the handle is a temporary-memory handle (this host says yes), fetches a fresh one
// for its head, releases and frees. A zero-size array the host answered with null is only looked
// at.
inline std::vector<runtime::HostCallRecord> BoxCalls(int32_t worker, bool rotationFromMatrix,
                                                     int64_t hullBytes, bool nullHull = false) {
  using runtime::HostService;
  std::vector<runtime::HostCallRecord> calls;
  auto add = [&](HostService service, int64_t value = 0, int64_t extra = 0) {
    calls.push_back({service, worker, value, extra});
  };
  if (rotationFromMatrix) add(HostService::GetRotation);
  for (const int64_t bytes : {int64_t{96}, int64_t{256}, hullBytes}) {
    add(HostService::Allocate, bytes, 2);
    add(HostService::GetTempMemoryHandle);
    add(HostService::AreHandlesPatched, 0);
  }
  for (const int64_t bytes : {hullBytes, int64_t{256}, int64_t{96}}) {
    add(HostService::IsDefaultValue, 0);
    if (bytes == hullBytes && nullHull) continue;
    add(HostService::IsTempMemoryHandle, 1);
    add(HostService::GetTempMemoryHandle);
    add(HostService::Release);
    add(HostService::Free, 2, bytes);
  }
  return calls;
}

// Checks each worker's recorded calls: every index range it was handed, followed by exactly the
// calls `perIndex` expects of each index in it, and finally the answer that none is left.
inline ::testing::AssertionResult CallsFollowTheRanges(
    const runtime::RunReport& report, int32_t workers,
    const std::function<std::vector<runtime::HostCallRecord>(int32_t worker, int32_t index)>&
        perIndex) {
  using runtime::HostService;
  for (int32_t w = 0; w < workers; ++w) {
    std::vector<runtime::HostCallRecord> actual;
    for (const runtime::HostCallRecord& call : report.calls) {
      if (call.worker == w) actual.push_back(call);
    }
    std::vector<runtime::HostCallRecord> expected;
    for (const runtime::HostCallRecord& call : actual) {
      if (call.service != HostService::GetWorkRange) continue;
      expected.push_back(call);
      for (int64_t i = call.value; i < call.extra; ++i) {
        const std::vector<runtime::HostCallRecord> more = perIndex(w, static_cast<int32_t>(i));
        expected.insert(expected.end(), more.begin(), more.end());
      }
    }
    if (actual.empty() || actual.back().service != HostService::GetWorkRange ||
        actual.back().value >= 0) {
      return ::testing::AssertionFailure() << "worker " << w << " did not end on an empty range";
    }
    for (size_t n = 0; n < actual.size() || n < expected.size(); ++n) {
      if (n >= actual.size() || n >= expected.size() || !(actual[n] == expected[n])) {
        return ::testing::AssertionFailure()
               << "worker " << w << ", call " << n << ": made "
               << (n < actual.size() ? runtime::Describe(actual[n]) : "nothing") << ", expected "
               << (n < expected.size() ? runtime::Describe(expected[n]) : "nothing");
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace footprint::testing
