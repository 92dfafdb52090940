// A pool of threads that runs rounds of work: a round is one call of a share function per
// worker, worker 0 on the thread that starts the round and workers 1 and up on the pool's own
// threads, which live as long as the pool. The pool knows nothing of what a share does: a job
// run and a ParallelFor are both just rounds.
//
//   RunRound(share) --publish--> share(1) ... share(n - 1) on the pool's threads
//                   --then-----> share(0) on the caller, then wait for the pool
//
// One round at a time: the caller serialises rounds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace footprint::runtime {

class WorkerPool {
 public:
  // `workers` is at least 1, the calling thread included: workers - 1 threads are started.
  explicit WorkerPool(int32_t workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t workers() const { return workers_; }

  // Calls share(w) once for every worker w in [0, workers), w = 0 on the calling thread, and
  // returns when all have returned. A share must not throw: the other workers may still be in
  // the round, so nothing may leave it early.
  void RunRound(const std::function<void(int32_t worker)>& share);

  // Whether the calling thread is running a share of one of this pool's rounds (a round cannot
  // be started from there: the pool is busy with the very round that would wait for it).
  bool InRound() const;

 private:
  void ThreadLoop(int32_t worker);
  void RunShare(int32_t worker) noexcept;

  int32_t workers_;
  std::vector<std::thread> threads_;
  // A round is published by bumping `generation_`. The pool's threads sleep on it and the
  // caller, once its own share is done, on `pending_`, each on the word itself: a round costs
  // one wake-up call for the pool and at most one for the caller, with no lock passed from
  // thread to thread. Everything a round reads is written before the bump (release) and read
  // after it (acquire); what the pool writes is read after `pending_` reaches zero.
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> pending_{0};
  std::atomic<bool> stopping_{false};
  const std::function<void(int32_t)>* share_ = nullptr;  // the round in progress
};

}  // namespace footprint::runtime
