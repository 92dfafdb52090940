#include "runtime/temp_allocator.h"

#include <cstdlib>
#include <cstring>

namespace footprint::runtime {

namespace {

// Bytes past the end of every block, filled with a pattern and checked when the block is
// given back: the job's scratch arrays are written element by element, and a write one element
// too far lands here.
constexpr size_t kGuardBytes = 16;
constexpr unsigned char kGuardByte = 0xfd;
constexpr unsigned char kFreshByte = 0xcd;

bool GuardIntact(const std::byte* base, int64_t size) {
  const auto* guard = reinterpret_cast<const unsigned char*>(base) + size;
  for (size_t i = 0; i < kGuardBytes; ++i) {
    if (guard[i] != kGuardByte) return false;
  }
  return true;
}

}  // namespace

TempAllocator::~TempAllocator() {
  for (const Block& block : live_) std::free(block.base);
  for (const Block& block : quarantine_) std::free(block.base);
}

void* TempAllocator::Allocate(int64_t size, int32_t alignment, int32_t label, bool fail,
                              bool nullForZeroSize, AllocatorStats& stats) {
  ++stats.allocateCalls;
  if (size == 0) ++stats.zeroSizeRequests;
  if (size < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0) {
    ++stats.refusedRequests;
    return nullptr;
  }
  if (fail) {
    ++stats.injectedFailures;
    return nullptr;
  }
  if (size == 0 && nullForZeroSize) return nullptr;

  const size_t bytes = static_cast<size_t>(size) + kGuardBytes;
  void* memory = nullptr;
  if (static_cast<size_t>(alignment) <= alignof(std::max_align_t)) {
    memory = std::malloc(bytes);
  } else {
    const size_t a = static_cast<size_t>(alignment);
    memory = std::aligned_alloc(a, (bytes + a - 1) / a * a);
  }
  if (memory == nullptr) {
    ++stats.refusedRequests;
    return nullptr;
  }
  auto* base = static_cast<std::byte*>(memory);
  std::memset(base, kFreshByte, static_cast<size_t>(size));
  std::memset(base + size, kGuardByte, kGuardBytes);
  live_.push_back(Block{base, size, label});
  ++stats.blocksAllocated;
  stats.bytesAllocated += size;
  return base;
}

int64_t TempAllocator::Free(void* block, int32_t label, AllocatorStats& stats) {
  for (size_t n = live_.size(); n-- > 0;) {
    if (live_[n].base != block) continue;
    const Block found = live_[n];
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(n));
    ++stats.frees;
    if (found.label != label) ++stats.labelMismatches;
    if (!GuardIntact(found.base, found.size)) ++stats.overruns;
    Retire(found);
    return found.size;
  }
  for (const Block& retired : quarantine_) {
    if (retired.base != nullptr && retired.base == block) {
      ++stats.doubleFrees;
      return -1;
    }
  }
  ++stats.unknownFrees;
  return -1;
}

void TempAllocator::EndRun(AllocatorStats& stats) {
  for (const Block& block : live_) {
    ++stats.leakedBlocks;
    stats.leakedBytes += block.size;
    std::free(block.base);
  }
  live_.clear();
}

void TempAllocator::Retire(const Block& block) {
  Block& slot = quarantine_[quarantineNext_];
  std::free(slot.base);
  slot = block;
  quarantineNext_ = (quarantineNext_ + 1) % kQuarantine;
}

}  // namespace footprint::runtime
