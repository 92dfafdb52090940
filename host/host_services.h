// The engine services the job reaches through the host, resolved by name once at initialization,
// and the function types both sides agree on. The runtime's stand-in host implements exactly
// these signatures.
#pragma once

#include <cstdint>

#include "job/records.h"

namespace footprint {

// Positions in names::kServiceNames, which is also the order of resolution.
enum ServiceIndex : int {
  kServiceHostAbort = 0,
  kServiceGetWorkRange,
  kServiceIsDefaultValue,
  kServiceFree,
  kServiceGetRotation,
  kServiceAllocate,
  kServiceAreHandlesPatched,
  kServiceIsTempMemoryHandle,
  kServiceGetTempMemoryHandle,
  kServiceRelease,
  kServiceCreate,
  kServiceSetNestedContainer,
  kServiceCount,
};

extern "C" {
using NameResolverFn = void* (*)(const char* name);
// Returns the address of the calling thread's frame-chain head, a pointer-sized slot.
using FrameChainGetterFn = void** (*)();
// Does not return: it leaves the running job for good.
using HostAbortFn = void (*)(const char* exceptionType, const char* message);
// Only the low byte of the answer counts: non-zero means [*begin, *end) was written.
using GetWorkRangeFn = uint8_t (*)(void* ranges, int32_t workerIndex, int32_t* begin,
                                   int32_t* end);
using AllocateFn = void* (*)(int64_t size, int32_t alignment, int32_t allocator, int32_t,
                             int32_t);
using FreeFn = void (*)(void* block, int32_t allocator);
using GetTempMemoryHandleFn = void (*)(SafetyHandle* handle);
using IsTempMemoryHandleFn = uint8_t (*)(SafetyHandle* handle);
using ReleaseFn = void (*)(SafetyHandle* handle);
using IsDefaultValueFn = uint8_t (*)(SafetyHandle* handle);
using AreHandlesPatchedFn = uint8_t (*)();
// Writes the rotation of the column-major matrix as a quaternion (x, y, z, w).
using GetRotationFn = void (*)(float4x4* matrix, float4* rotation);
}

// One process-wide table, written by the set-up exports before any job call and only read by
// job calls. Everything starts null when the library is loaded (constant initialization, so
// loading runs no code).
struct HostServices {
  HostAbortFn abort;  // the "host_abort" entry: the host's function, then AbortTrampoline
  GetWorkRangeFn getWorkRange;
  IsDefaultValueFn isDefaultValue;
  FreeFn free;
  GetRotationFn getRotation;
  AllocateFn allocate;
  AreHandlesPatchedFn areHandlesPatched;
  IsTempMemoryHandleFn isTempMemoryHandle;
  GetTempMemoryHandleFn getTempMemoryHandle;
  ReleaseFn release;
  void* create;              // resolved, never called
  void* setNestedContainer;  // resolved, never called
  FrameChainGetterFn frameChainGetter;
  HostAbortFn hostAbort;  // the host's own abort, kept when the trampoline takes its place
};

extern HostServices gHost;

}  // namespace footprint
