/*
 * Keeps one status line on standard error up to date from a background thread while the caller
 * works. The caller describes a phase under the mutex and moves an atomic count without it; the
 * thread wakes every 200 ms, reads both and overwrites the line in place. Finish stops and joins
 * that thread before it erases the line.
 */
#include "tools/run/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace footprint::tools {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kQuietMs = 1000;  // nothing is shown before the run is this old
constexpr auto kRedraw = std::chrono::milliseconds(200);

}  // namespace

bool Progress::StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

Progress::Progress(bool enabled) : enabled_(enabled), start_(NowMs()) {
  // The thread can use every other member at once, because thread_ is declared last and so is
  // constructed last.
  if (enabled_) thread_ = std::thread([this] { Loop(); });
}

Progress::~Progress() {
  Finish();
}

void Progress::Phase(const std::string& name, int64_t total, const std::string& unit, int64_t scale,
                     bool ordinal) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  phase_ = name;
  total_ = total;
  unit_ = unit;
  scale_ = scale > 0 ? scale : 1;
  ordinal_ = ordinal;
  // Reset under the lock, which Draw also runs under, so a new total is not drawn with the count
  // of the previous phase.
  done_.store(0, std::memory_order_relaxed);
}

void Progress::Finish() {
  // Not joinable when disabled or already finished, so the destructor may call this again after an
  // explicit Finish.
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (shown_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

void Progress::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait releases the mutex, which lets Phase in between redraws; it returns false on a
  // timeout and true once stop_ is set.
  while (!wake_.wait_for(lock, kRedraw, [this] { return stop_; })) {
    if (NowMs() - start_ >= kQuietMs) Draw();
  }
}

// Called with the mutex held.
void Progress::Draw() {
  const double seconds = static_cast<double>(NowMs() - start_) / 1000.0;
  const int64_t done = done_.load(std::memory_order_relaxed);
  char line[256];
  if (total_ > 0 && ordinal_) {
    // With 16 units, 2 done shows "3 of 16"; 16 done stays at 16.
    const int64_t current = std::min(done + 1, total_);
    std::snprintf(line, sizeof line, "\r%s: %s %lld of %lld, %.1f s\033[K", phase_.c_str(),
                  unit_.c_str(), static_cast<long long>(current), static_cast<long long>(total_),
                  seconds);
  } else if (total_ > 0) {
    std::snprintf(line, sizeof line, "\r%s: %lld of %lld %s (%.0f%%), %.1f s\033[K", phase_.c_str(),
                  static_cast<long long>(done / scale_), static_cast<long long>(total_ / scale_),
                  unit_.c_str(), 100.0 * static_cast<double>(done) / static_cast<double>(total_),
                  seconds);
  } else if (done > 0) {
    std::snprintf(line, sizeof line, "\r%s: %lld %s, %.1f s\033[K", phase_.c_str(),
                  static_cast<long long>(done / scale_), unit_.c_str(), seconds);
  } else {
    std::snprintf(line, sizeof line, "\r%s, %.1f s\033[K", phase_.c_str(), seconds);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace footprint::tools
