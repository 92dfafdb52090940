// The parts of a ParallelFor, handed out one at a time to whichever worker asks next.
#pragma once

#include <atomic>
#include <cstdint>

namespace footprint::runtime {

class PartCounter {
 public:
  // Parts [first, parts) are still to hand out.
  explicit PartCounter(int32_t parts, int32_t first = 0) : parts_(parts), next_(first) {}

  // The next part, or -1 once every part has been handed out. Every worker asks once more after
  // the last part, so the counter runs past `parts`; it counts in 64 bits so that it cannot
  // wrap to a negative part however close `parts` is to INT32_MAX.
  int32_t Next() {
    const int64_t part = next_.fetch_add(1, std::memory_order_relaxed);
    return part < parts_ ? static_cast<int32_t>(part) : -1;
  }

 private:
  const int64_t parts_;
  std::atomic<int64_t> next_;
};

}  // namespace footprint::runtime
