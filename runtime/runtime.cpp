// Loading the job library, the worker pool and one run from start to report.
#include "footprint/runtime.h"

#include <immintrin.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "footprint/footprint.h"
#include "runtime/platform.h"
#include "runtime/worker.h"

namespace footprint::runtime {

namespace {

// The library keeps one process-wide service table, so it is set up once per load, however many
// runtimes share it: the first runtime to load it initializes it, the last to let go closes it.
std::mutex gLibrariesMutex;
std::map<void*, int> gLibraryUsers;

void* Symbol(void* handle, const char* name, const std::string& path) {
  std::string why;
  void* address = LibrarySymbol(handle, name, why);
  if (address == nullptr) {
    throw std::runtime_error("job library '" + path + "' lacks the export '" + name + "': " + why);
  }
  return address;
}

// Returns true when the job entry returned, false when the library aborted. setjmp sits in a
// function of its own, with nothing alive in its frame that changes after it, so the jump back
// finds the frame as it was.
__attribute__((noinline)) bool CallJobEntry(WorkerContext& worker, JobEntryFn entry) {
  if (setjmp(worker.abortJump) != 0) return false;
  entry(&worker.job, nullptr, nullptr, worker.run, worker.index);
  return true;
}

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

const char* Version() {
  return FOOTPRINT_VERSION;
}

std::string InstalledJobLibraryPath() {
  return FOOTPRINT_INSTALLED_JOB_LIBRARY;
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

// Waits until `word` no longer holds `seen` and returns what it holds then, with everything
// written before the change visible. It polls for a while before it sleeps: a worker that has
// just finished a round usually sees the next one within microseconds (the jobs of a frame come
// one after another), and a caller waiting for the pool usually waits for one last batch. A
// sleeping thread costs a system call to wake and, on a virtual machine above all, several
// microseconds more before it runs again. The poll is bounded in time, because the machine may
// have no idle core, and a polling thread would then delay the very thread it waits for.
static uint32_t AwaitChange(const std::atomic<uint32_t>& word, uint32_t seen) {
  constexpr auto kPollTime = std::chrono::microseconds(50);
  constexpr int kPollsPerClockRead = 64;
  const auto pollUntil = std::chrono::steady_clock::now() + kPollTime;
  for (int poll = 1;; ++poll) {
    const uint32_t now = word.load(std::memory_order_acquire);
    if (now != seen) return now;
    _mm_pause();
    if (poll % kPollsPerClockRead == 0 && std::chrono::steady_clock::now() >= pollUntil) break;
  }
  for (;;) {
    SleepWhileEqual(word, seen);
    const uint32_t now = word.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

struct Runtime::Impl {
  RuntimeOptions options;
  std::string path;
  void* handle = nullptr;
  JobEntryFn entry = nullptr;

  std::vector<std::unique_ptr<WorkerContext>> workers;
  std::unique_ptr<IndexShare[]> shares;  // one per worker, handed to each run
  std::vector<std::thread> threads;

  std::mutex runMutex;  // one run at a time
  // A round (a job run or a ParallelFor) is published by bumping `generation`. The calling
  // thread does worker 0's share itself, so a one-thread runtime has no thread to wake and
  // `threads` is empty; the pool's threads are workers 1 and up. They sleep on `generation` and
  // the caller, once its own share is done, on `pending`, each on the word itself: a round costs
  // one wake-up call for the pool and at most one for the caller, with no lock passed from
  // thread to thread. Everything a round reads is written before the bump (release) and read
  // after it (acquire); what the pool writes is read after `pending` reaches zero.
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> pending{0};
  std::atomic<bool> stopping{false};

  // A ParallelFor in progress (null during a job run): its task, the next part to hand out,
  // and the exception of the lowest-numbered part that threw.
  const std::function<void(int32_t)>* task = nullptr;
  int32_t taskParts = 0;
  std::atomic<int32_t> nextPart{0};
  std::mutex errorMutex;
  int32_t errorPart = -1;
  std::exception_ptr error;

  void Load();
  void Unload();
  // Hands the round the caller has prepared to every worker: the pool's threads start on it,
  // the caller does worker 0's share, then waits for the pool.
  void RunRound() {
    const auto poolThreads = static_cast<uint32_t>(threads.size());
    if (poolThreads > 0) {
      pending.store(poolThreads, std::memory_order_relaxed);
      generation.fetch_add(1, std::memory_order_release);
      WakeAllSleepers(generation);
    }
    RunShareOnCaller();
    for (uint32_t left = pending.load(std::memory_order_acquire); left != 0;) {
      left = AwaitChange(pending, left);
    }
  }
  // Worker 0's share, on the calling thread: the services find worker 0 through the thread's
  // worker pointer for as long as it lasts. noexcept: the pool may still be using the round's
  // shared state, so nothing may leave this frame early (a worker thread would end the process
  // the same way).
  void RunShareOnCaller() noexcept {
    WorkerContext* const previous = tWorker;
    tWorker = workers.front().get();
    RunShare(*workers.front());
    tWorker = previous;
  }
  void WorkerLoop(WorkerContext* worker);
  void RunShare(WorkerContext& worker);
  void RunWorker(WorkerContext& worker);
  void RunTaskParts();
};

void Runtime::Impl::Load() {
  std::string why;
  handle = OpenLibrary(path, why);
  if (handle == nullptr) {
    throw std::runtime_error("cannot load job library '" + path + "': " + why);
  }
  try {
    auto initialize =
        reinterpret_cast<InitializeFn>(Symbol(handle, FOOTPRINT_EXPORT_INITIALIZE, path));
    Symbol(handle, FOOTPRINT_EXPORT_EXTERNALS, path);
    Symbol(handle, FOOTPRINT_EXPORT_STATICS, path);
    auto setupExtra =
        reinterpret_cast<SetupExtraFn>(Symbol(handle, FOOTPRINT_EXPORT_SETUP_EXTRA, path));
    entry = reinterpret_cast<JobEntryFn>(Symbol(handle, FOOTPRINT_EXPORT_JOB, path));

    std::lock_guard lock(gLibrariesMutex);
    if (gLibraryUsers[handle]++ == 0) {
      initialize(&ResolveService);
      setupExtra(&GetFrameChainSlot);
    }
  } catch (...) {
    CloseLibrary(handle);
    handle = nullptr;
    throw;
  }
}

void Runtime::Impl::Unload() {
  if (handle == nullptr) return;
  {
    std::lock_guard lock(gLibrariesMutex);
    if (--gLibraryUsers[handle] == 0) gLibraryUsers.erase(handle);
  }
  CloseLibrary(handle);
  handle = nullptr;
}

void Runtime::Impl::WorkerLoop(WorkerContext* worker) {
  tWorker = worker;
  uint32_t seen = 0;
  for (;;) {
    seen = AwaitChange(generation, seen);
    if (stopping.load(std::memory_order_acquire)) return;
    RunShare(*worker);
    if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) WakeAllSleepers(pending);
  }
}

void Runtime::Impl::RunShare(WorkerContext& worker) {
  if (task != nullptr) {  // this round is a ParallelFor rather than a job run
    RunTaskParts();
  } else {
    RunWorker(worker);
  }
}

void Runtime::Impl::RunWorker(WorkerContext& worker) {
  worker.stats = AllocatorStats{};
  worker.calls.clear();
  worker.faults.clear();
  worker.aborted = false;
  worker.abortType[0] = '\0';
  worker.abortMessage[0] = '\0';

  // The job entry links its frame in front of whatever the slot holds and must leave the slot
  // as it found it, on return and on abort alike.
  void** slot = GetFrameChainSlot();
  void* const before = *slot;  // what the calling thread had there, handed back at the end
  *slot = &worker.sentinel;
  worker.inJob = true;
  CallJobEntry(worker, entry);
  worker.inJob = false;
  if (*slot != &worker.sentinel) {
    worker.faults.push_back("frame chain head not restored on worker " +
                            std::to_string(worker.index));
  }
  *slot = before;
  worker.allocator.EndRun(worker.stats);
}

void Runtime::Impl::RunTaskParts() {
  for (int32_t part = nextPart.fetch_add(1); part < taskParts; part = nextPart.fetch_add(1)) {
    try {
      (*task)(part);
    } catch (...) {
      std::lock_guard lock(errorMutex);
      if (errorPart < 0 || part < errorPart) {
        errorPart = part;
        error = std::current_exception();
      }
    }
  }
}

Runtime::Runtime(const std::string& libraryPath, RuntimeOptions options)
    : impl_(std::make_unique<Impl>()) {
  if (options.threads < 1) {
    throw std::invalid_argument("threads must be at least 1 (got " +
                                std::to_string(options.threads) + ")");
  }
  if (options.batchSize < 1) {
    throw std::invalid_argument("batchSize must be at least 1 (got " +
                                std::to_string(options.batchSize) + ")");
  }
  if (options.failAllocateAt < 0) {
    throw std::invalid_argument("failAllocateAt must not be negative (got " +
                                std::to_string(options.failAllocateAt) + ")");
  }
  impl_->options = options;
  impl_->path = libraryPath;
  impl_->Load();
  impl_->shares = std::make_unique<IndexShare[]>(static_cast<size_t>(options.threads));
  for (int i = 0; i < options.threads; ++i) {
    auto worker = std::make_unique<WorkerContext>();
    worker->index = i;
    impl_->workers.push_back(std::move(worker));
  }
  // Worker 0 is whichever thread calls Run or ParallelFor.
  for (size_t i = 1; i < impl_->workers.size(); ++i) {
    impl_->threads.emplace_back(&Impl::WorkerLoop, impl_.get(), impl_->workers[i].get());
  }
}

Runtime::~Runtime() {
  impl_->stopping.store(true, std::memory_order_relaxed);
  impl_->generation.fetch_add(1, std::memory_order_release);
  WakeAllSleepers(impl_->generation);
  for (std::thread& thread : impl_->threads) thread.join();
  impl_->Unload();
}

const RuntimeOptions& Runtime::options() const {
  return impl_->options;
}

RunReport Runtime::Run(const FootprintJob& job, int viewCount) {
  RunReport report;
  if (std::string why = ValidateJob(job, viewCount); !why.empty()) {
    report.status = RunStatus::Refused;
    report.message = std::move(why);
    return report;
  }

  std::lock_guard runLock(impl_->runMutex);
  const RuntimeOptions& options = impl_->options;
  RunShared shared;
  shared.count = int64_t{viewCount} * job.itemsPerView;
  // Worker w's share is the w-th of options.threads near-equal runs of consecutive indices.
  shared.shares = impl_->shares.get();
  for (int32_t w = 0; w < options.threads; ++w) {
    shared.shares[w].next.store(shared.count * w / options.threads, std::memory_order_relaxed);
    shared.shares[w].end = shared.count * (w + 1) / options.threads;
  }
  shared.batchSize = options.batchSize;
  shared.failAllocateAt = options.failAllocateAt;
  shared.nullForZeroSize = options.nullForZeroSize;
  shared.recordCalls = options.recordCalls;
  shared.workerCount = options.threads;
  for (auto& worker : impl_->workers) {
    worker->run = &shared;
    worker->job = job;
  }
  const auto start = std::chrono::steady_clock::now();
  impl_->RunRound();
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Everything below is gathered in worker order, so it does not depend on which worker
  // finished first.
  std::vector<std::string> faults;
  const WorkerContext* firstAbort = nullptr;
  for (auto& worker : impl_->workers) {
    Add(report.allocator, worker->stats);
    report.calls.insert(report.calls.end(), worker->calls.begin(), worker->calls.end());
    report.workerRecords.push_back(worker->job);
    faults.insert(faults.end(), worker->faults.begin(), worker->faults.end());
    if (worker->aborted && firstAbort == nullptr) firstAbort = worker.get();
    worker->run = nullptr;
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
  return report;
}

void Runtime::ParallelFor(int32_t parts, const std::function<void(int32_t part)>& task) {
  if (parts <= 0) return;
  std::lock_guard runLock(impl_->runMutex);
  impl_->taskParts = parts;
  impl_->nextPart.store(0);
  impl_->errorPart = -1;
  impl_->error = nullptr;
  impl_->task = &task;
  impl_->RunRound();
  impl_->task = nullptr;
  std::exception_ptr error = std::exchange(impl_->error, nullptr);
  if (error) std::rethrow_exception(error);
}

SceneResult Runtime::RunScene(const Scene& scene) {
  SceneResult result;
  if (std::string why = ValidateScene(scene); !why.empty()) {
    result.report.status = RunStatus::Refused;
    result.report.message = std::move(why);
    return result;
  }
  SceneJob sceneJob = BuildSceneJob(scene);
  result.viewCount = sceneJob.viewCount;
  result.itemCount = sceneJob.job.itemsPerView;
  result.columns = sceneJob.job.gridSize.x;
  result.rows = sceneJob.job.gridSize.y;
  result.spansPerItem = sceneJob.job.spansPerItem;
  if (result.itemCount == 0) return result;  // nothing to run: every (view, item) is absent

  result.report = Run(sceneJob.job, sceneJob.viewCount);
  if (result.report.ok()) result.spans = std::move(sceneJob.spans);
  return result;
}

}  // namespace footprint::runtime
