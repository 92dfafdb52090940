// What a worker carries through a run, and the services the library resolves by name.
// The services are plain C functions without a context argument, so each one finds its
// worker through a thread-local pointer, set by the thread running that worker's share of a
// run (the calling thread for worker 0, a pool thread for the others) for as long as it lasts.
#pragma once

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "footprint/runtime.h"
#include "runtime/temp_allocator.h"

namespace footprint::runtime {

// One worker's share of a run's indices, [next, end) still to hand out. Each share sits on its
// own cache line: a worker takes its batches from the front of its own share, so the counters
// are not passed from core to core on every batch, and a worker gets the same indices (and so
// the same span blocks, still in its cache) run after run. Once its share is used up it takes
// batches from the others' shares.
struct alignas(64) IndexShare {
  std::atomic<int64_t> next{0};
  int64_t end = 0;
};

// The state of one run that all workers share. Its address is the `ranges` value the job entry
// receives and hands back to GetWorkRange.
struct RunShared {
  IndexShare* shares = nullptr;  // one per worker
  int64_t count = 0;             // indices [0, count)
  int64_t batchSize = 1;
  std::atomic<bool> aborted{false};
  std::atomic<int64_t> allocateCalls{0};
  int64_t failAllocateAt = 0;
  bool nullForZeroSize = false;
  bool recordCalls = false;
  int32_t workerCount = 1;
};

// What one worker's share of one run leaves for the run's report.
struct ShareOutcome {
  AllocatorStats stats;
  std::vector<HostCallRecord> calls;
  std::vector<std::string> faults;
  FootprintJob job{};  // the worker's copy of the record, as the run left it
  bool aborted = false;
  std::string abortType;
  std::string abortMessage;
};

struct WorkerContext {
  int32_t index = 0;
  RunShared* run = nullptr;
  FootprintJob job{};  // this worker's own copy of the caller's record
  TempAllocator allocator;
  AllocatorStats stats;
  uint32_t handleSerial = 0;
  std::vector<HostCallRecord> calls;
  std::vector<std::string> faults;
  // The chain-head value put in place before each job-entry call; the address is unique to
  // this worker and is never dereferenced by anyone.
  char sentinel = 0;
  // Where the host's abort leaves the library to. The strings are copied into fixed buffers
  // there, so nothing on that path can throw while library frames are on the stack.
  std::jmp_buf abortJump;
  bool inJob = false;
  bool aborted = false;
  char abortType[256] = {};
  char abortMessage[4096] = {};

  void Record(HostService service, int64_t value = 0, int64_t extra = 0) {
    if (run->recordCalls) calls.push_back(HostCallRecord{service, index, value, extra});
  }
};

// The worker whose share of a run the calling thread is running; null outside a share.
extern thread_local WorkerContext* tWorker;

// The names ResolveService answers under: those of the library being initialized, else the
// compiled ones.
const HostNames& ServedHostNames();

extern "C" {
// The resolver handed to lib.initialize: the service of that name, or null for an unknown one.
void* ResolveService(const char* name);
// The getter handed to lib.setup_extra: the slot of the calling thread's frame chain head.
void** GetFrameChainSlot();
}

}  // namespace footprint::runtime
