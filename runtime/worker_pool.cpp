#include "runtime/worker_pool.h"

#include <immintrin.h>

#include <chrono>

#include "runtime/platform.h"

namespace footprint::runtime {

namespace {

// The pool whose round the calling thread is running a share of, if any.
thread_local const WorkerPool* tRoundPool = nullptr;

// Waits until `word` no longer holds `seen` and returns what it holds then, with everything
// written before the change visible. It polls for a while before it sleeps: a worker that has
// just finished a round usually sees the next one within microseconds (the jobs of a frame come
// one after another), and a caller waiting for the pool usually waits for one last batch. A
// sleeping thread costs a system call to wake and, on a virtual machine above all, several
// microseconds more before it runs again. The poll is bounded in time, because the machine may
// have no idle core, and a polling thread would then delay the very thread it waits for.
uint32_t AwaitChange(const std::atomic<uint32_t>& word, uint32_t seen) {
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

}  // namespace

WorkerPool::WorkerPool(int32_t workers) : workers_(workers) {
  for (int32_t w = 1; w < workers; ++w) threads_.emplace_back(&WorkerPool::ThreadLoop, this, w);
}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  WakeAllSleepers(generation_);
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::RunRound(const std::function<void(int32_t worker)>& share) {
  share_ = &share;
  const auto poolThreads = static_cast<uint32_t>(threads_.size());
  if (poolThreads > 0) {
    pending_.store(poolThreads, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    WakeAllSleepers(generation_);
  }
  RunShare(0);
  for (uint32_t left = pending_.load(std::memory_order_acquire); left != 0;) {
    left = AwaitChange(pending_, left);
  }
  share_ = nullptr;
}

bool WorkerPool::InRound() const {
  return tRoundPool == this;
}

void WorkerPool::RunShare(int32_t worker) noexcept {
  const WorkerPool* const previous = tRoundPool;
  tRoundPool = this;
  (*share_)(worker);
  tRoundPool = previous;
}

void WorkerPool::ThreadLoop(int32_t worker) {
  uint32_t seen = 0;
  for (;;) {
    seen = AwaitChange(generation_, seen);
    if (stopping_.load(std::memory_order_acquire)) return;
    RunShare(worker);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) WakeAllSleepers(pending_);
  }
}

}  // namespace footprint::runtime
