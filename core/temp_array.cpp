#include "core/temp_array.h"

#include <cstring>

#include "core/host_services.h"

namespace footprint {

namespace {

// Labels from here on belong to allocators the host lets callers register themselves.
constexpr int32_t kFirstCustomAllocator = 64;
constexpr int32_t kAllocateAlignment = 4;
// The part of a temporary-memory handle that a refresh replaces; the last four bytes stay the
// array's own.
constexpr size_t kHandleHeadBytes = 12;

// The host's abort leaves the job for good. Should one ever return, nothing that follows may
// run: it would free memory that is not ours or work in an array that does not exist.
[[noreturn]] void RaiseAbort(const char* exceptionType, const char* message) {
  gHost.abort(exceptionType, message);
  __builtin_trap();
}

}  // namespace

ArrayDescriptor AllocateTemp(int32_t length, int32_t elementSize) {
  ArrayDescriptor array{};
  const int64_t size = static_cast<int64_t>(length) * static_cast<int64_t>(elementSize);
  array.buffer = gHost.allocate(size, kAllocateAlignment, kTempAllocator, 0, 0);
  array.length = length;
  array.minIndex = 0;
  array.maxIndex = length - 1;
  array.allocator = kTempAllocator;

  SafetyHandle handle{};
  gHost.getTempMemoryHandle(&handle);
  array.safety = handle;

  gHost.areHandlesPatched();

  if (array.buffer != nullptr) std::memset(array.buffer, 0, static_cast<size_t>(size));
  return array;
}

void Dispose(ArrayDescriptor& array) {
  if (array.allocator != 1) gHost.isDefaultValue(&array.safety);
  if (array.buffer == nullptr) return;
  if (array.allocator == 0) {
    RaiseAbort(names::kInvalidOperation, names::kDisposeInvalidAllocator);
  }
  if (array.allocator >= kFirstCustomAllocator) {
    RaiseAbort(names::kInvalidOperation, names::kDisposeCustomAllocator);
  }
  if (array.allocator < kTempAllocator) {
    array.buffer = nullptr;
    return;
  }

  SafetyHandle query = array.safety;
  if ((gHost.isTempMemoryHandle(&query) & 1) != 0) {
    // The temporary scope may have moved on since the array was taken: release it under the
    // scope the host names now.
    SafetyHandle fresh{};
    gHost.getTempMemoryHandle(&fresh);
    std::memcpy(&array.safety, &fresh, kHandleHeadBytes);
  }
  SafetyHandle released = array.safety;
  gHost.release(&released);
  gHost.free(array.buffer, array.allocator);
  array.allocator = 0;
  array.buffer = nullptr;
}

ArrayDescriptor AllocateTempOrAbort(int32_t length, int32_t elementSize,
                                    ArrayDescriptor* const* held, int32_t heldCount) {
  ArrayDescriptor array = AllocateTemp(length, elementSize);
  if (array.buffer != nullptr || length == 0 || elementSize == 0) return array;

  Dispose(array);
  for (int32_t n = heldCount - 1; n >= 0; --n) Dispose(*held[n]);
  RaiseAbort(names::kOutOfMemory, names::kTempAllocatorNoMemory);
}

}  // namespace footprint
