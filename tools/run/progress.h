// A one-line progress report on standard error for long runs: the phase, how far it has got
// and the time since the run started, redrawn a few times a second. It appears only when
// standard error is a terminal, only once the run has taken more than a second, and is wiped
// before anything else is printed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace footprint::tools {

class Progress {
 public:
  // Shows nothing when `enabled` is false (standard error is not a terminal, or --quiet).
  explicit Progress(bool enabled);
  ~Progress();  // wipes the line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Starts a phase: "reading the scene", with `total` units of `unit` ("MB", "rows") to go, or
  // none (0) when only the time is shown. `scale` divides the counts for display. With
  // `ordinal`, the unit in progress is named instead of the count done: "slice 3 of 16" once
  // two are done.
  void Phase(const std::string& name, int64_t total = 0, const std::string& unit = "",
             int64_t scale = 1, bool ordinal = false);
  // How many units of the phase are done; cheap enough for a loop.
  void Set(int64_t done) { done_.store(done, std::memory_order_relaxed); }
  // Wipes the line and shows nothing more.
  void Finish();

  // Whether standard error is a terminal.
  static bool StandardErrorIsTerminal();

 private:
  void Loop();
  void Draw();

  bool enabled_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;
  std::string phase_;
  std::string unit_;
  int64_t total_ = 0;
  int64_t scale_ = 1;
  bool ordinal_ = false;
  std::atomic<int64_t> done_{0};
  int64_t start_ = 0;  // steady clock, milliseconds
  std::thread thread_;
};

}  // namespace footprint::tools
