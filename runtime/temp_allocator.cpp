#include "runtime/temp_allocator.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace footprint::runtime {

namespace {

// Bytes past the end of every block, filled with a pattern and checked when the block is
// given back: the job's scratch arrays are written element by element, and a write one element
// too far lands here.
constexpr size_t kGuardBytes = 16;
constexpr unsigned char kGuardByte = 0xfd;
constexpr unsigned char kFreshByte = 0xcd;

constexpr unsigned char kGuard[kGuardBytes] = {
    kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte,
    kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte, kGuardByte};

bool GuardIntact(const std::byte* base, int64_t size) {
  return std::memcmp(base + size, kGuard, kGuardBytes) == 0;
}

// Blocks come from the C++ allocator's aligned form, which every platform has (C11's
// aligned_alloc is missing from the Windows C runtime). Deleting null is a no-op.
void* AllocateBlock(size_t bytes, size_t alignment) {
  return ::operator new (bytes, std::align_val_t{alignment}, std::nothrow);
}

void FreeBlock(void* base, size_t alignment) {
  ::operator delete (base, std::align_val_t{alignment});
}

// Capacities are whole multiples of this, so that requests of nearly the same size share spares.
// (A request is below 2^63 bytes, so the rounding cannot wrap.)
constexpr size_t kCapacityStep = 64;
// Larger blocks go straight back to the C++ allocator: a worker keeps only small scratch memory.
constexpr size_t kLargestSpare = size_t{64} << 10;

}  // namespace

TempAllocator::~TempAllocator() {
  for (const Block& block : live_) FreeBlock(block.base, block.alignment);
  for (const Block& block : quarantine_) FreeBlock(block.base, block.alignment);
  for (const Block& block : spares_) FreeBlock(block.base, block.alignment);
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

  const size_t blockAlignment = std::max(static_cast<size_t>(alignment), alignof(std::max_align_t));
  const size_t wanted = static_cast<size_t>(size) + kGuardBytes;
  Block block = TakeSpare(wanted, blockAlignment);
  if (block.base == nullptr) {
    block.capacity = (wanted + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    block.alignment = blockAlignment;
    block.base = static_cast<std::byte*>(AllocateBlock(block.capacity, blockAlignment));
    if (block.base == nullptr) {
      ++stats.refusedRequests;
      return nullptr;
    }
  }
  block.size = size;
  block.label = label;
  std::byte* base = block.base;
  std::memset(base, kFreshByte, static_cast<size_t>(size));
  std::memcpy(base + size, kGuard, kGuardBytes);
  live_.push_back(block);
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
    FreeBlock(block.base, block.alignment);
  }
  live_.clear();
}

void TempAllocator::Retire(const Block& block) {
  Block& slot = quarantine_[quarantineNext_];
  if (slot.base != nullptr) KeepSpare(slot);
  slot = block;
  quarantineNext_ = (quarantineNext_ + 1) % kQuarantine;
}

TempAllocator::Block TempAllocator::TakeSpare(size_t bytes, size_t alignment) {
  // Newest first: the spare most likely still in the cache. A block with room will do if it was
  // allocated with at least the alignment asked for and is not much larger than needed.
  for (size_t n = spares_.size(); n-- > 0;) {
    const Block spare = spares_[n];
    if (spare.capacity >= bytes && spare.alignment >= alignment &&
        spare.capacity <= 2 * bytes + kCapacityStep) {
      spares_[n] = spares_.back();
      spares_.pop_back();
      return spare;
    }
  }
  return Block{};
}

void TempAllocator::KeepSpare(const Block& block) {
  if (block.capacity > kLargestSpare || spares_.size() == kSpares) {
    FreeBlock(block.base, block.alignment);
    return;
  }
  spares_.push_back(block);
}

}  // namespace footprint::runtime
