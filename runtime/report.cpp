#include "runtime/report.h"

#include <string>

namespace footprint::runtime {

namespace {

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

void GatherReport(const std::vector<std::unique_ptr<WorkerContext>>& workers, RunReport& report) {
  std::vector<std::string> faults;
  const WorkerContext* firstAbort = nullptr;
  for (const auto& worker : workers) {
    Add(report.allocator, worker->stats);
    report.calls.insert(report.calls.end(), worker->calls.begin(), worker->calls.end());
    report.workerRecords.push_back(worker->job);
    faults.insert(faults.end(), worker->faults.begin(), worker->faults.end());
    if (worker->aborted && firstAbort == nullptr) firstAbort = worker.get();
  }
  AllocatorFaults(report.allocator, firstAbort != nullptr, faults);

  if (firstAbort != nullptr) {
    report.abortType = firstAbort->abortType;
    report.message = firstAbort->abortMessage;
    report.status = RunStatus::Aborted;
  }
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

const char* ToString(RunStatus status) {
  switch (status) {
    case RunStatus::Ok:
      return "Ok";
    case RunStatus::Refused:
      return "Refused";
    case RunStatus::Aborted:
      return "Aborted";
    case RunStatus::HostFault:
      return "HostFault";
  }
  return "?";
}

const char* ToString(HostService service) {
  switch (service) {
    case HostService::GetWorkRange:
      return "GetWorkRange";
    case HostService::Allocate:
      return "Allocate";
    case HostService::Free:
      return "Free";
    case HostService::GetTempMemoryHandle:
      return "GetTempMemoryHandle";
    case HostService::IsTempMemoryHandle:
      return "IsTempMemoryHandle";
    case HostService::Release:
      return "Release";
    case HostService::IsDefaultValue:
      return "IsDefaultValue";
    case HostService::AreHandlesPatched:
      return "AreHandlesPatched";
    case HostService::GetRotation:
      return "GetRotation";
    case HostService::Create:
      return "Create";
    case HostService::SetNestedContainer:
      return "SetNestedContainer";
  }
  return "?";
}

std::string Describe(const HostCallRecord& call) {
  std::string text = ToString(call.service);
  switch (call.service) {
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict overlap for a literal
    // prepended to a temporary string ("(" + std::to_string(...)).
    case HostService::GetWorkRange:
      if (call.value < 0) {
        text += "() -> none";
      } else {
        text += "() -> [";
        text += std::to_string(call.value);
        text += ", ";
        text += std::to_string(call.extra);
        text += ")";
      }
      break;
    case HostService::Allocate:
      text += "(";
      text += std::to_string(call.value);
      text += ", label ";
      text += std::to_string(call.extra);
      text += ")";
      break;
    case HostService::Free:
      text += "(label ";
      text += std::to_string(call.value);
      text += ", ";
      text += call.extra < 0 ? std::string("not a live block") : std::to_string(call.extra);
      text += call.extra < 0 ? ")" : " bytes)";
      break;
    case HostService::IsTempMemoryHandle:
    case HostService::IsDefaultValue:
    case HostService::AreHandlesPatched:
      text += "() -> " + std::to_string(call.value);
      break;
    default:
      text += "()";
      break;
  }
  return text + " on worker " + std::to_string(call.worker);
}

}  // namespace footprint::runtime
