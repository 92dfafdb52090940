// The host's temporary allocator, one instance per worker thread so that no request takes a
// lock. It keeps the live blocks of its worker in a small list (the job gives blocks back in the
// reverse order of taking, so a Free finds its block at the end) and remembers the last few
// blocks given back, unreleased, so that a second Free of one of them is told apart from a Free
// of an address it never handed out and its address cannot come back meanwhile.
//
// A block that leaves that quarantine is kept for reuse rather than given back to the C++
// allocator: a job asks for the same few sizes item after item, so after the first items every
// request is met from the worker's own blocks without a call to malloc or free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::runtime {

class TempAllocator {
 public:
  TempAllocator() = default;
  ~TempAllocator();
  TempAllocator(const TempAllocator&) = delete;
  TempAllocator& operator=(const TempAllocator&) = delete;

  // A block of `size` bytes with the given alignment, or null when the request is refused
  // (negative size, alignment not a power of two), when `fail` is set, or for size 0 when
  // `nullForZeroSize` is set. The block's bytes are filled with a non-zero pattern, so a
  // caller that relies on zeroed memory without zeroing it shows up in its output.
  void* Allocate(int64_t size, int32_t alignment, int32_t label, bool fail, bool nullForZeroSize,
                 AllocatorStats& stats);
  // Gives a block back; returns its size in bytes, or -1 when `block` is not a live block.
  int64_t Free(void* block, int32_t label, AllocatorStats& stats);
  // Counts the blocks still live as leaks and gives them back, so that no run inherits them.
  void EndRun(AllocatorStats& stats);

 private:
  struct Block {
    std::byte* base = nullptr;
    int64_t size = 0;     // as requested; the guard bytes follow
    size_t capacity = 0;  // as allocated, the guard included
    int32_t label = 0;
    size_t alignment = alignof(std::max_align_t);  // as allocated, needed to free it
  };

  void Retire(const Block& block);
  // A kept block with room for `bytes` at `alignment`, taken out of the spares, or one with no
  // memory when none fits.
  Block TakeSpare(size_t bytes, size_t alignment);
  void KeepSpare(const Block& block);

  std::vector<Block> live_;
  static constexpr size_t kQuarantine = 32;
  std::array<Block, kQuarantine> quarantine_{};
  size_t quarantineNext_ = 0;
  // Blocks out of quarantine, kept for reuse; at most kSpares of them.
  static constexpr size_t kSpares = 32;
  std::vector<Block> spares_;
};

}  // namespace footprint::runtime
