/*
 * Turns what the workers left behind into one report, and turns statuses, services and call
 * records into text. Gathering sums the allocator counts and joins the fault lists first, then
 * judges the totals, and only then settles status and message, since whether a leak is a fault
 * depends on whether any worker aborted. The text functions share name tables indexed by
 * enumerator value, so those tables must follow the order of their enumerations.
 */
#include "runtime/report.h"

#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

namespace footprint::runtime {

namespace {

// Sums field by field; a counter added to AllocatorStats has to be added here too, or the report
// will leave it out.
void Add(AllocatorStats& to, const AllocatorStats& from) {
  to.allocateCalls += from.allocateCalls;
  to.blocksAllocated += from.blocksAllocated;
  to.bytesAllocated += from.bytesAllocated;
  to.zeroSizeRequests += from.zeroSizeRequests;
  to.injectedFailures += from.injectedFailures;
  to.refusedRequests += from.refusedRequests;
  to.frees += from.frees;
  to.doubleFrees += from.doubleFrees;
  to.unknownFrees += from.unknownFrees;
  to.labelMismatches += from.labelMismatches;
  to.overruns += from.overruns;
  to.leakedBlocks += from.leakedBlocks;
  to.leakedBytes += from.leakedBytes;
  to.handlesIssued += from.handlesIssued;
  to.handlesReleased += from.handlesReleased;
  to.badReleases += from.badReleases;
  to.dirtyHandleRequests += from.dirtyHandleRequests;
}

// The allocator's findings that break the host's rules. Leaks count only for runs that were not
// aborted: an abort leaves the arrays not yet given back with the host, by design.
void AllocatorFaults(const AllocatorStats& s, bool aborted, std::vector<std::string>& faults) {
  // A zero count adds nothing; a count of 2 from the first call below gives "2 temporary block(s)
  // freed twice".
  auto add = [&faults](int64_t count, const char* what) {
    if (count > 0) faults.push_back(std::to_string(count) + " " + what);
  };
  add(s.doubleFrees, "temporary block(s) freed twice");
  add(s.unknownFrees, "Free call(s) with an address the allocator did not hand out");
  add(s.labelMismatches, "Free call(s) with a label other than the block's allocation label");
  add(s.overruns, "temporary block(s) written past their end");
  add(s.refusedRequests, "Allocate request(s) with a negative size or a bad alignment");
  add(s.badReleases, "Release call(s) with a handle that is not a temporary-memory handle");
  add(s.dirtyHandleRequests, "GetTempMemoryHandle call(s) given a handle that was not zeroed");
  if (!aborted) add(s.leakedBlocks, "temporary block(s) not freed by the end of the run");
}

}  // namespace

// Counts and records are added to what the report already holds, so it should arrive with those
// fields empty. Its status changes only on an abort or a fault, and otherwise stays as the caller
// set it.
void GatherReport(std::span<const ShareOutcome> shares, RunReport& report) {
  std::vector<std::string> faults;
  const ShareOutcome* firstAbort = nullptr;
  for (const ShareOutcome& share : shares) {
    Add(report.allocator, share.stats);
    report.calls.insert(report.calls.end(), share.calls.begin(), share.calls.end());
    report.workerRecords.push_back(share.job);
    faults.insert(faults.end(), share.faults.begin(), share.faults.end());
    // With several aborts, the one from the lowest worker index is reported: if workers 3 and 1
    // both aborted, worker 1's type and message are used.
    if (share.aborted && firstAbort == nullptr) firstAbort = &share;
  }
  // Judged on the totals, so each kind of finding gives one line for the whole run rather than one
  // per worker. These lines follow the workers' own faults.
  AllocatorFaults(report.allocator, firstAbort != nullptr, faults);

  if (firstAbort != nullptr) {
    report.abortType = firstAbort->abortType;
    report.message = firstAbort->abortMessage;
    report.status = RunStatus::Aborted;
  }
  // A fault outranks an abort: the status set above becomes HostFault. The abort's text is still
  // in report.message at this point and is appended before the message is replaced, while
  // abortType stays set.
  if (!faults.empty()) {
    std::string message;
    for (const std::string& fault : faults) {
      if (!message.empty()) message += "; ";
      message += fault;
    }
    if (firstAbort != nullptr) {
      message += "; the job also aborted with " + report.abortType + ": " + report.message;
    }
    report.status = RunStatus::HostFault;
    report.message = std::move(message);
  }
}

namespace {

// The name of an enumerator, from a table in the order of its enumeration.
template <typename Enum, size_t N>
const char* NameOf(Enum value, const char* const (&names)[N]) {
  // A negative value converts to a very large size_t, so the one comparison turns away values
  // outside the table at either end.
  const auto n = static_cast<size_t>(value);
  return n < N ? names[n] : "?";
}

constexpr const char* kStatusNames[] = {"Ok", "Refused", "Aborted", "HostFault"};
// Compares the table's length with the last enumerator, so a new last enumerator must be named
// here as well. It catches a wrong length, not a wrong order.
static_assert(std::size(kStatusNames) == static_cast<size_t>(RunStatus::HostFault) + 1);

constexpr const char* kServiceNames[] = {"GetWorkRange",
                                         "Allocate",
                                         "Free",
                                         "GetTempMemoryHandle",
                                         "IsTempMemoryHandle",
                                         "Release",
                                         "IsDefaultValue",
                                         "AreHandlesPatched",
                                         "GetRotation",
                                         "Create",
                                         "SetNestedContainer"};
static_assert(std::size(kServiceNames) == static_cast<size_t>(HostService::SetNestedContainer) + 1);

}  // namespace

const char* ToString(RunStatus status) {
  return NameOf(status, kStatusNames);
}

const char* ToString(HostService service) {
  return NameOf(service, kServiceNames);
}

// The meaning of value and extra depends on the service: for Allocate, value 256 and extra 3 on
// worker 0 give "Allocate(256, label 3) on worker 0".
std::string Describe(const HostCallRecord& call) {
  // Widened to long long to match %lld, whatever type the record's fields have.
  const long long value = call.value, extra = call.extra;
  // Services without a case of their own keep this "()". The longest form below, with two
  // 20-character numbers, still fits in 96 bytes.
  char arguments[96] = "()";
  switch (call.service) {
    case HostService::GetWorkRange:
      // A negative value marks a request that got no range. Otherwise the range is half-open:
      // value 0 and extra 64 print as "[0, 64)".
      if (value < 0) {
        std::snprintf(arguments, sizeof arguments, "() -> none");
      } else {
        std::snprintf(arguments, sizeof arguments, "() -> [%lld, %lld)", value, extra);
      }
      break;
    case HostService::Allocate:
      std::snprintf(arguments, sizeof arguments, "(%lld, label %lld)", value, extra);
      break;
    case HostService::Free:
      // For Free, value is the label and extra the block's size; a negative extra means that the
      // address matched no live block, so there is no size to print.
      if (extra < 0) {
        std::snprintf(arguments, sizeof arguments, "(label %lld, not a live block)", value);
      } else {
        std::snprintf(arguments, sizeof arguments, "(label %lld, %lld bytes)", value, extra);
      }
      break;
    case HostService::IsTempMemoryHandle:
    case HostService::IsDefaultValue:
    case HostService::AreHandlesPatched:
      std::snprintf(arguments, sizeof arguments, "() -> %lld", value);
      break;
    default:
      break;
  }
  return std::string(ToString(call.service)) + arguments + " on worker " +
         std::to_string(call.worker);
}

}  // namespace footprint::runtime
