// The host services, served to the job library under the names it resolves.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "footprint/footprint.h"
#include "runtime/worker.h"

namespace footprint::runtime {

thread_local WorkerContext* tWorker = nullptr;

namespace {

thread_local void* tChainHead = nullptr;

// A temporary-memory handle: a recognisable head word, the issuing worker's serial and index,
// and a tail word. Releasing a handle whose head was refreshed from a newer handle keeps the
// old tail, so the tail is the same constant in every handle.
constexpr uint32_t kHandleHead = 0x504d4554u;  // "TEMP"
constexpr uint32_t kHandleTail = 0x4b4e4148u;  // "HANK"

bool IsTempHandle(const SafetyHandle& handle) {
  return handle.words[0] == kHandleHead && handle.words[3] == kHandleTail;
}

// Services are reached only from inside a job-entry call on a worker; anything else is a
// library calling out of turn, and there is no caller to report it to.
WorkerContext& Worker(const char* service) {
  WorkerContext* worker = tWorker;
  if (worker == nullptr || !worker->inJob) {
    std::fprintf(stderr, "footprint runtime: %s called outside a job call\n", service);
    std::abort();
  }
  return *worker;
}

extern "C" uint8_t ServiceGetWorkRange(void* ranges, int32_t workerIndex, int32_t* begin,
                                       int32_t* end) {
  WorkerContext& worker = Worker("GetWorkRange");
  if (ranges != worker.run || workerIndex != worker.index) {
    worker.faults.push_back(
        "GetWorkRange was passed a range descriptor or worker index that "
        "the job entry was not given");
    return 0;
  }
  RunShared& run = *worker.run;
  // The worker's own share first, then the others' in turn.
  for (int32_t k = 0; k < run.workerCount && !run.aborted.load(std::memory_order_relaxed); ++k) {
    IndexShare& share = run.shares[(worker.index + k) % run.workerCount];
    // A share that is used up is only read, so its line stays where it is.
    if (share.next.load(std::memory_order_relaxed) >= share.end) continue;
    const int64_t first = share.next.fetch_add(run.batchSize, std::memory_order_relaxed);
    if (first >= share.end) continue;
    const int64_t last = first + run.batchSize < share.end ? first + run.batchSize : share.end;
    *begin = static_cast<int32_t>(first);
    *end = static_cast<int32_t>(last);
    worker.Record(HostService::GetWorkRange, first, last);
    return 1;
  }
  worker.Record(HostService::GetWorkRange, -1, -1);
  return 0;
}

extern "C" void* ServiceAllocate(int64_t size, int32_t alignment, int32_t label, int64_t, int64_t) {
  WorkerContext& worker = Worker("Allocate");
  worker.Record(HostService::Allocate, size, label);
  RunShared& run = *worker.run;
  bool fail = false;
  if (run.failAllocateAt > 0) {
    fail = run.allocateCalls.fetch_add(1, std::memory_order_relaxed) + 1 == run.failAllocateAt;
  }
  return worker.allocator.Allocate(size, alignment, label, fail, run.nullForZeroSize, worker.stats);
}

extern "C" void ServiceFree(void* block, int32_t label) {
  WorkerContext& worker = Worker("Free");
  const int64_t size = worker.allocator.Free(block, label, worker.stats);
  worker.Record(HostService::Free, label, size);
}

extern "C" void ServiceGetTempMemoryHandle(SafetyHandle* handle) {
  WorkerContext& worker = Worker("GetTempMemoryHandle");
  worker.Record(HostService::GetTempMemoryHandle);
  ++worker.stats.handlesIssued;
  const SafetyHandle zero{};
  if (std::memcmp(handle, &zero, sizeof zero) != 0) ++worker.stats.dirtyHandleRequests;
  *handle = SafetyHandle{
      {kHandleHead, ++worker.handleSerial, static_cast<uint32_t>(worker.index), kHandleTail}};
}

extern "C" uint8_t ServiceIsTempMemoryHandle(SafetyHandle* handle) {
  WorkerContext& worker = Worker("IsTempMemoryHandle");
  const uint8_t answer = IsTempHandle(*handle) ? 1 : 0;
  worker.Record(HostService::IsTempMemoryHandle, answer);
  return answer;
}

extern "C" void ServiceRelease(SafetyHandle* handle) {
  WorkerContext& worker = Worker("Release");
  worker.Record(HostService::Release);
  const bool valid = IsTempHandle(*handle) && handle->words[1] != 0 &&
                     handle->words[2] < static_cast<uint32_t>(worker.run->workerCount);
  if (valid) {
    ++worker.stats.handlesReleased;
  } else {
    ++worker.stats.badReleases;
  }
}

extern "C" uint8_t ServiceIsDefaultValue(SafetyHandle* handle) {
  WorkerContext& worker = Worker("IsDefaultValue");
  const SafetyHandle zero{};
  const uint8_t answer = std::memcmp(handle, &zero, sizeof zero) == 0 ? 1 : 0;
  worker.Record(HostService::IsDefaultValue, answer);
  return answer;
}

extern "C" uint8_t ServiceAreHandlesPatched() {
  WorkerContext& worker = Worker("AreHandlesPatched");
  worker.Record(HostService::AreHandlesPatched, 0);
  return 0;
}

extern "C" void ServiceGetRotation(float4x4* matrix, float4* rotation) {
  WorkerContext& worker = Worker("GetRotation");
  worker.Record(HostService::GetRotation);
  *rotation = RotationOfMatrix(*matrix);
}

// Resolved so that the library's table is complete, but the job never calls them: a call is
// reported as a host fault of the run. Their real argument lists do not matter here, since
// they read none.
extern "C" void ServiceCreate() {
  WorkerContext& worker = Worker("Create");
  worker.Record(HostService::Create);
  worker.faults.push_back(FOOTPRINT_SERVICE_CREATE " was called");
}

extern "C" void ServiceSetNestedContainer() {
  WorkerContext& worker = Worker("SetNestedContainer");
  worker.Record(HostService::SetNestedContainer);
  worker.faults.push_back(FOOTPRINT_SERVICE_SET_NESTED_CONTAINER " was called");
}

void CopyTruncated(char* to, size_t capacity, const char* from) {
  if (from == nullptr) from = "(null)";
  size_t n = std::strlen(from);
  if (n >= capacity) n = capacity - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The host's abort. The library's frames between the job entry and here have no destructors,
// so leaving them with longjmp is sound; the library's trampoline has already taken its own
// frame off the chain. The other workers stop taking indices.
extern "C" [[noreturn]] void HostAbort(const char* exceptionType, const char* message) {
  WorkerContext* worker = tWorker;
  if (worker == nullptr || !worker->inJob) {
    std::fprintf(stderr, "footprint runtime: abort outside a job call: %s: %s\n",
                 exceptionType ? exceptionType : "(null)", message ? message : "(null)");
    std::abort();
  }
  CopyTruncated(worker->abortType, sizeof worker->abortType, exceptionType);
  CopyTruncated(worker->abortMessage, sizeof worker->abortMessage, message);
  worker->aborted = true;
  worker->run->aborted.store(true, std::memory_order_relaxed);
  std::longjmp(worker->abortJump, 1);
}

// The explicit function type makes the compiler check each service against the signature the
// library calls it with.
template <typename Fn>
void* Address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

}  // namespace

extern "C" void** GetFrameChainSlot() {
  return &tChainHead;
}

extern "C" void* ResolveService(const char* name) {
  if (name == nullptr) return nullptr;
  void* const services[kServiceCount] = {
      Address<HostAbortFn>(&HostAbort),
      Address<GetWorkRangeFn>(&ServiceGetWorkRange),
      Address<IsDefaultValueFn>(&ServiceIsDefaultValue),
      Address<FreeFn>(&ServiceFree),
      Address<GetRotationFn>(&ServiceGetRotation),
      Address<AllocateFn>(&ServiceAllocate),
      Address<AreHandlesPatchedFn>(&ServiceAreHandlesPatched),
      Address<IsTempMemoryHandleFn>(&ServiceIsTempMemoryHandle),
      Address<GetTempMemoryHandleFn>(&ServiceGetTempMemoryHandle),
      Address<ReleaseFn>(&ServiceRelease),
      Address<void (*)()>(&ServiceCreate),
      Address<void (*)()>(&ServiceSetNestedContainer),
  };
  const std::vector<std::string>& names = ServedHostNames().services;
  for (int i = 0; i < kServiceCount; ++i) {
    if (names[static_cast<size_t>(i)] == name) return services[i];
  }
  return nullptr;
}

}  // namespace footprint::runtime
