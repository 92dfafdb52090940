// The library's whole boundary: five exported functions, with the signatures and names of the
// public header. Names with dots are not C++ identifiers, so each export is bound to its name by
// an assembler label; the linker's export list (written by the build from the same header) hides
// everything else.
#include <cstdint>
#include <type_traits>

#include "core/host_services.h"
#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "host/abort_frame.h"

#define FOOTPRINT_EXPORT(label) __asm__(label) __attribute__((visibility("default")))

namespace footprint {

namespace {

void ResolveServices(NameResolverFn resolve) {
  // Each answer is stored as soon as it arrives, in the fixed order of the name table.
  void** entries = reinterpret_cast<void**>(&gHost);
  for (int i = 0; i < kServiceCount; ++i) {
    entries[i] = resolve(names::kServiceNames[i]);
  }
}

}  // namespace

// The service entries are laid out in the order of the name table, which ResolveServices relies
// on when it fills them by position.
static_assert(offsetof(HostServices, abort) == kServiceHostAbort * sizeof(void*));
static_assert(offsetof(HostServices, getWorkRange) == kServiceGetWorkRange * sizeof(void*));
static_assert(offsetof(HostServices, isDefaultValue) == kServiceIsDefaultValue * sizeof(void*));
static_assert(offsetof(HostServices, free) == kServiceFree * sizeof(void*));
static_assert(offsetof(HostServices, getRotation) == kServiceGetRotation * sizeof(void*));
static_assert(offsetof(HostServices, allocate) == kServiceAllocate * sizeof(void*));
static_assert(offsetof(HostServices, areHandlesPatched) ==
              kServiceAreHandlesPatched * sizeof(void*));
static_assert(offsetof(HostServices, isTempMemoryHandle) ==
              kServiceIsTempMemoryHandle * sizeof(void*));
static_assert(offsetof(HostServices, getTempMemoryHandle) ==
              kServiceGetTempMemoryHandle * sizeof(void*));
static_assert(offsetof(HostServices, release) == kServiceRelease * sizeof(void*));
static_assert(offsetof(HostServices, create) == kServiceCreate * sizeof(void*));
static_assert(offsetof(HostServices, setNestedContainer) ==
              kServiceSetNestedContainer * sizeof(void*));

}  // namespace footprint

using namespace footprint;

extern "C" {

void InitializeExternals(NameResolverFn resolve) FOOTPRINT_EXPORT(FOOTPRINT_EXPORT_EXTERNALS);
void InitializeStatics() FOOTPRINT_EXPORT(FOOTPRINT_EXPORT_STATICS);
void Initialize(NameResolverFn resolve) FOOTPRINT_EXPORT(FOOTPRINT_EXPORT_INITIALIZE);
HostAbortFn SetupExtra(FrameChainGetterFn getter) FOOTPRINT_EXPORT(FOOTPRINT_EXPORT_SETUP_EXTRA);
void JobEntry(FootprintJob* job, void* ignored0, void* ignored1, void* ranges, int32_t workerIndex)
    FOOTPRINT_EXPORT(FOOTPRINT_EXPORT_JOB);

// Each definition has exactly the type a host calls it through.
static_assert(std::is_same_v<decltype(&Initialize), InitializeFn>);
static_assert(std::is_same_v<decltype(&InitializeExternals), InitializeExternalsFn>);
static_assert(std::is_same_v<decltype(&InitializeStatics), InitializeStaticsFn>);
static_assert(std::is_same_v<decltype(&SetupExtra), SetupExtraFn>);
static_assert(std::is_same_v<decltype(&JobEntry), JobEntryFn>);

void InitializeExternals(NameResolverFn resolve) {
  ResolveServices(resolve);
}

// The one static the job sets up: which lane kernels its row-line passes use, chosen from the
// processor's features before any job runs (none in the scalar form of the library).
void InitializeStatics() {
  SelectInstructionSet();
}

// Hosts may pass further arguments; under the C calling convention they are simply not read.
void Initialize(NameResolverFn resolve) {
  InitializeExternals(resolve);
  InitializeStatics();
}

HostAbortFn SetupExtra(FrameChainGetterFn getter) {
  gHost.frameChainGetter = getter;
  HostAbortFn hostAbort = gHost.abort;
  gHost.abort = &AbortTrampoline;
  gHost.hostAbort = hostAbort;
  return hostAbort;
}

// On Windows x64 the entry is host/abort_frame_win64.S, which saves the vector state first.
#if !FOOTPRINT_SAVES_VECTOR_STATE
void JobEntry(FootprintJob* job, void*, void*, void* ranges, int32_t workerIndex) {
  AbortFrame frame;
  RunJobEntry(job, ranges, workerIndex, &frame);
}
#endif

}  // extern "C"
