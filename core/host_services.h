// The narrow way in which the routines reach the host: the process-wide table of engine services.
// host/ fills it at set-up (the services by name, then the abort trampoline and the frame-chain
// getter); the driver and the routines only call through it. The function types are those of the
// public boundary header.
#pragma once

#include "footprint/footprint.h"

namespace footprint {

// One process-wide table, written by the set-up exports before any job call and only read by
// job calls. Everything starts null when the library is loaded (constant initialization, so
// loading runs no code). The first twelve entries are in the order of resolution.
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
  CreateFn create;                          // resolved, never called
  SetNestedContainerFn setNestedContainer;  // resolved, never called
  FrameChainGetterFn frameChainGetter;
  HostAbortFn hostAbort;  // the host's own abort, kept when the trampoline takes its place
};

extern HostServices gHost;

}  // namespace footprint
