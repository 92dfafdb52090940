// One run from start to report: the record checked, every worker's copy of it handed to the
// job entry in one round of the worker pool, the report gathered; and ParallelFor, a round of
// the same pool for the caller's own work.
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "footprint/footprint.h"
#include "footprint/runtime.h"
#include "runtime/job_library.h"
#include "runtime/part_counter.h"
#include "runtime/report.h"
#include "runtime/scene_job.h"
#include "runtime/worker.h"
#include "runtime/worker_pool.h"

namespace footprint::runtime {

namespace {

// Returns true when the job entry returned, false when the library aborted. setjmp sits in a
// function of its own, with nothing alive in its frame that changes after it, so the jump back
// finds the frame as it was.
__attribute__((noinline)) bool CallJobEntry(WorkerContext& worker, JobEntryFn entry) {
  if (setjmp(worker.abortJump) != 0) return false;
  entry(&worker.job, nullptr, nullptr, worker.run, worker.index);
  return true;
}

// One worker's share of a job run. The services find the worker through the thread's worker
// pointer for as long as the share lasts.
void RunJobShare(WorkerContext& worker, JobEntryFn entry) {
  WorkerContext* const previous = tWorker;
  tWorker = &worker;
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
  tWorker = previous;
}

// What the worker's last share left for the report, taken out of the worker so that its next
// share starts afresh.
ShareOutcome TakeOutcome(WorkerContext& worker) {
  ShareOutcome outcome;
  outcome.stats = worker.stats;
  outcome.calls = std::move(worker.calls);
  outcome.faults = std::move(worker.faults);
  outcome.job = worker.job;
  outcome.aborted = worker.aborted;
  outcome.abortType = worker.abortType;
  outcome.abortMessage = worker.abortMessage;
  worker.calls.clear();
  worker.faults.clear();
  return outcome;
}

// The parts of a ParallelFor, handed out one at a time, and the exception of the
// lowest-numbered part that threw.
struct TaskRound {
  TaskRound(const std::function<void(int32_t)>& t, int32_t parts) : task(t), counter(parts) {}

  const std::function<void(int32_t)>& task;
  PartCounter counter;
  std::mutex errorMutex;
  int32_t errorPart = -1;
  std::exception_ptr error;

  void RunParts() noexcept {
    for (int32_t part = counter.Next(); part >= 0; part = counter.Next()) {
      try {
        task(part);
      } catch (...) {
        std::lock_guard lock(errorMutex);
        if (errorPart < 0 || part < errorPart) {
          errorPart = part;
          error = std::current_exception();
        }
      }
    }
  }
};

// A run refused before anything ran, for the reason given.
RunReport Refused(std::string why) {
  RunReport report;
  report.status = RunStatus::Refused;
  report.message = std::move(why);
  return report;
}

// A scene's result refused for the reason given: a report and no blocks.
SceneResult RefusedScene(std::string why) {
  SceneResult result;
  result.report = Refused(std::move(why));
  return result;
}

}  // namespace

struct Runtime::Impl {
  RuntimeOptions options;
  JobLibrary library;
  std::vector<std::unique_ptr<WorkerContext>> workers;
  std::unique_ptr<IndexShare[]> shares;  // one per worker and record, handed to each round
  size_t shareCount = 0;
  std::mutex runMutex;  // one round at a time
  // Last, so that its threads stop before anything they use goes away.
  WorkerPool pool;

  // Why `call` cannot run now, or "": a ParallelFor task is running it on one of this runtime's
  // workers, which would wait for the round it is itself part of.
  std::string CallFromTask(const char* call) const {
    if (!pool.InRound()) return "";
    return std::string(call) +
           " called from inside a ParallelFor task of the same Runtime; a task must not call "
           "back into its Runtime";
  }

  // Room for the index shares of `records` runs, one per worker each, kept from round to round.
  IndexShare* SharesFor(size_t records) {
    const size_t needed = records * static_cast<size_t>(options.threads);
    if (needed > shareCount) {
      shares = std::make_unique<IndexShare[]>(needed);
      shareCount = needed;
    }
    return shares.get();
  }

  // Runs records that have passed ValidateJob, or were built from a checked scene, in one round.
  std::vector<RunReport> RunRecords(std::span<const FootprintJob> jobs, int viewCount) {
    std::lock_guard runLock(runMutex);
    const size_t records = jobs.size();
    const int32_t threads = options.threads;
    // RunShared holds atomics, so the runs live in an array that is never moved.
    const std::unique_ptr<RunShared[]> runs = std::make_unique<RunShared[]>(records);
    IndexShare* const allShares = SharesFor(records);
    for (size_t r = 0; r < records; ++r) {
      RunShared& shared = runs[r];
      shared.count = int64_t{viewCount} * jobs[r].itemsPerView;
      // Worker w's share is the w-th of options.threads near-equal runs of consecutive indices.
      shared.shares = allShares + r * static_cast<size_t>(threads);
      for (int32_t w = 0; w < threads; ++w) {
        shared.shares[w].next.store(shared.count * w / threads, std::memory_order_relaxed);
        shared.shares[w].end = shared.count * (w + 1) / threads;
      }
      shared.batchSize = options.batchSize;
      shared.failAllocateAt = options.failAllocateAt;
      shared.nullForZeroSize = options.nullForZeroSize;
      shared.recordCalls = options.recordCalls;
      shared.workerCount = threads;
    }
    std::vector<ShareOutcome> outcomes(records * static_cast<size_t>(threads));
    const JobEntryFn entry = library.entry();
    const auto start = std::chrono::steady_clock::now();
    pool.RunRound([&](int32_t w) {
      WorkerContext& worker = *workers[w];
      for (size_t r = 0; r < records; ++r) {
        worker.run = &runs[r];
        worker.job = jobs[r];
        RunJobShare(worker, entry);
        outcomes[r * static_cast<size_t>(threads) + static_cast<size_t>(w)] = TakeOutcome(worker);
      }
      worker.run = nullptr;
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<RunReport> reports(records);
    for (size_t r = 0; r < records; ++r) {
      reports[r].seconds = seconds;
      GatherReport(std::span<const ShareOutcome>(outcomes).subspan(r * static_cast<size_t>(threads),
                                                                   static_cast<size_t>(threads)),
                   reports[r]);
    }
    return reports;
  }

  RunReport RunRecord(const FootprintJob& job, int viewCount) {
    return std::move(RunRecords(std::span<const FootprintJob>(&job, 1), viewCount).front());
  }

  // The blocks of a job built from a checked scene; a scene without items runs nothing.
  SceneResult RunSceneJob(SceneJob sceneJob) {
    SceneResult result;
    result.viewCount = sceneJob.viewCount;
    result.itemCount = sceneJob.job.itemsPerView;
    result.columns = sceneJob.job.gridSize.x;
    result.rows = sceneJob.job.gridSize.y;
    result.spansPerItem = sceneJob.job.spansPerItem;
    if (result.itemCount == 0) return result;  // nothing to run: every (view, item) is absent
    result.report = RunRecord(sceneJob.job, sceneJob.viewCount);
    if (result.report.ok()) result.spans = std::move(sceneJob.spans);
    return result;
  }

  Impl(const std::string& libraryPath, const RuntimeOptions& o)
      : options(o),
        library(libraryPath, o.names != nullptr ? *o.names : CompiledHostNames()),
        pool(o.threads) {
    for (int i = 0; i < o.threads; ++i) {
      auto worker = std::make_unique<WorkerContext>();
      worker->index = i;
      workers.push_back(std::move(worker));
    }
  }
};

namespace {

RuntimeOptions CheckedOptions(const RuntimeOptions& options) {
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
  return options;
}

}  // namespace

Runtime::Runtime(const std::string& libraryPath, RuntimeOptions options)
    : impl_(std::make_unique<Impl>(libraryPath, CheckedOptions(options))) {}

Runtime::~Runtime() = default;

const RuntimeOptions& Runtime::options() const {
  return impl_->options;
}

RunReport Runtime::Run(const FootprintJob& job, int viewCount) {
  std::string why = impl_->CallFromTask("Run");
  if (why.empty()) why = ValidateJob(job, viewCount);
  if (!why.empty()) return Refused(std::move(why));
  return impl_->RunRecord(job, viewCount);
}

std::vector<RunReport> Runtime::RunMany(std::span<const FootprintJob> jobs, int viewCount) {
  std::string why = impl_->CallFromTask("RunMany");
  for (size_t r = 0; r < jobs.size() && why.empty(); ++r) {
    if (std::string problem = ValidateJob(jobs[r], viewCount); !problem.empty()) {
      why = "record " + std::to_string(r) + ": " + problem;
    }
  }
  if (!why.empty()) return std::vector<RunReport>(jobs.size(), Refused(why));
  if (jobs.empty()) return {};
  return impl_->RunRecords(jobs, viewCount);
}

void Runtime::ParallelFor(int32_t parts, const std::function<void(int32_t part)>& task) {
  if (std::string why = impl_->CallFromTask("ParallelFor"); !why.empty()) {
    throw std::logic_error(why);
  }
  if (parts <= 0) return;
  std::lock_guard runLock(impl_->runMutex);
  TaskRound round(task, parts);
  impl_->pool.RunRound([&](int32_t) { round.RunParts(); });
  if (round.error) std::rethrow_exception(round.error);
}

SceneResult Runtime::RunScene(const Scene& scene) {
  std::string why = impl_->CallFromTask("RunScene");
  if (why.empty()) why = ValidateScene(scene);
  if (!why.empty()) return RefusedScene(std::move(why));
  return impl_->RunSceneJob(BuildValidSceneJob(scene));
}

SceneResult Runtime::RunScene(const ValidScene& scene) {
  if (std::string why = impl_->CallFromTask("RunScene"); !why.empty()) {
    return RefusedScene(std::move(why));
  }
  return impl_->RunSceneJob(BuildValidSceneJob(scene.scene()));
}

}  // namespace footprint::runtime
