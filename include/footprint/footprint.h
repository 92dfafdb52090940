/* footprint: the job library's whole boundary with its host, in one header that C and C++ both
 * compile.
 *
 *   host --dlopen/LoadLibrary--> the five exports (names below)
 *   lib.initialize(resolver)     --resolver(name) x 12, in the order of the service names-->
 *   lib.setup_extra(getter)      the library's abort trampoline replaces the host's abort
 *   job entry(job, _, _, ranges, workerIndex), from any number of worker threads
 *     --GetWorkRange--> indices --> one RowSpan block per index in job->spans
 *
 * The records below are formats the host shares with the library: every offset, width and
 * padding byte is part of the format and is pinned by a static assertion, so a change that moves
 * a field fails to compile instead of corrupting output. All numbers are little-endian.
 *
 * C needs C11 or later (the static assertions and _Alignof); C++ needs C++17 or later. In C
 * every type and macro declared here starts with Footprint or FOOTPRINT_, so that the header sits
 * beside an engine's own float4 or int2. In C++ everything is declared in namespace footprint,
 * where the plain names (footprint::float4, footprint::RowSpan, footprint::kLightCone) stand for
 * the prefixed ones. docs/host-guide.md says what a host must do to run the job. */
#ifndef FOOTPRINT_FOOTPRINT_H
#define FOOTPRINT_FOOTPRINT_H

#include <stddef.h>
#include <stdint.h>

/* The version of the library and of this header. The build reads the project's version from
 * these three lines, so they are the one place it is written. */
#define FOOTPRINT_VERSION_MAJOR 0
#define FOOTPRINT_VERSION_MINOR 1
#define FOOTPRINT_VERSION_PATCH 0
#define FOOTPRINT_VERSION_STRINGIFY_(x) #x
#define FOOTPRINT_VERSION_STRING_(a, b, c) \
  FOOTPRINT_VERSION_STRINGIFY_(a)          \
  "." FOOTPRINT_VERSION_STRINGIFY_(b) "." FOOTPRINT_VERSION_STRINGIFY_(c)
/* "0.1.0" */
#define FOOTPRINT_VERSION                                                     \
  FOOTPRINT_VERSION_STRING_(FOOTPRINT_VERSION_MAJOR, FOOTPRINT_VERSION_MINOR, \
                            FOOTPRINT_VERSION_PATCH)

/* ----------------------------------------------------------------------------------------------
 * Names the host sees
 * ------------------------------------------------------------------------------------------- */

/* The host's names are a setting of the build (the profile FOOTPRINT_HOST_NAMES, by default
 * cmake/host-names/default.h of the source tree), written into footprint/host_names.h when the
 * build is configured and installed beside this header. It defines:
 *
 * The five exported entry points, which a host looks up by these strings (dlsym,
 * GetProcAddress), since names with dots are not C identifiers:
 *   FOOTPRINT_EXPORT_JOB, FOOTPRINT_EXPORT_INITIALIZE, FOOTPRINT_EXPORT_EXTERNALS,
 *   FOOTPRINT_EXPORT_STATICS, FOOTPRINT_EXPORT_SETUP_EXTRA.
 * The twelve engine services, by the names the library passes to the resolver:
 *   FOOTPRINT_SERVICE_HOST_ABORT ... FOOTPRINT_SERVICE_SET_NESTED_CONTAINER (below in order).
 * The aborts the library can raise: one exception type with the two messages of giving back a
 * temporary array, and one for a temporary allocator that answers a non-empty request with no
 * memory (an empty array there would silently drop a box that covers cells):
 *   FOOTPRINT_ABORT_INVALID_OPERATION with FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR or
 *   FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR; FOOTPRINT_ABORT_OUT_OF_MEMORY with
 *   FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY. */
#include "footprint/host_names.h"

/* The services in the order the library asks for them: an initializer for an array of twelve
 * strings, indexed by FootprintServiceIndex. */
#define FOOTPRINT_SERVICE_NAMES                                                         \
  {                                                                                     \
    FOOTPRINT_SERVICE_HOST_ABORT, FOOTPRINT_SERVICE_GET_WORK_RANGE,                     \
        FOOTPRINT_SERVICE_IS_DEFAULT_VALUE, FOOTPRINT_SERVICE_FREE,                     \
        FOOTPRINT_SERVICE_GET_ROTATION, FOOTPRINT_SERVICE_ALLOCATE,                     \
        FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED, FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE, \
        FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE, FOOTPRINT_SERVICE_RELEASE,            \
        FOOTPRINT_SERVICE_CREATE, FOOTPRINT_SERVICE_SET_NESTED_CONTAINER                \
  }

/* The empty span (32767, -32768), and the same as one little-endian 32-bit word. */
#define FOOTPRINT_EMPTY_FIRST 32767
#define FOOTPRINT_EMPTY_LAST (-32768)
#define FOOTPRINT_EMPTY_SPAN_WORD 0x80007fffu

/* The allocator label of the host's temporary allocator, the only one the library uses. */
#define FOOTPRINT_TEMP_ALLOCATOR 2

/* Values of FootprintLightRecord::kind that have a footprint; a light of any other kind is
 * skipped. FOOTPRINT_LIGHT_CONE: the part of the ball within half the opening angle of the axis;
 * FOOTPRINT_LIGHT_SPHERE: the ball of radius `range` around `position`. */
#define FOOTPRINT_LIGHT_CONE 0
#define FOOTPRINT_LIGHT_SPHERE 2

#ifdef __cplusplus
#define FOOTPRINT_STATIC_ASSERT(condition) static_assert(condition, #condition)
#define FOOTPRINT_ALIGNOF(type) alignof(type)
namespace footprint {
extern "C" {
#else
#define FOOTPRINT_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#define FOOTPRINT_ALIGNOF(type) _Alignof(type)
#endif

/* ----------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------- */

typedef struct FootprintFloat2 {
  float x, y;
} FootprintFloat2;
typedef struct FootprintFloat3 {
  float x, y, z;
} FootprintFloat3;
typedef struct FootprintFloat4 {
  float x, y, z, w;
} FootprintFloat4;
typedef struct FootprintInt2 {
  int32_t x, y;
} FootprintInt2;
/* Stored column by column: c0..c3 are the matrix's columns, c3 holds the translation. */
typedef struct FootprintFloat4x4 {
  FootprintFloat4 c0, c1, c2, c3;
} FootprintFloat4x4;

/* Sixteen bytes owned by the host; the library never looks inside. */
typedef struct FootprintSafetyHandle {
  uint32_t words[4];
} FootprintSafetyHandle;

/* The host's container descriptor. The library reads `buffer` (and `length` of the lights) of the
 * descriptors it is given, and builds its own for its temporary arrays: minIndex 0, maxIndex
 * length - 1, allocator FOOTPRINT_TEMP_ALLOCATOR, padding zero. */
typedef struct FootprintArrayDescriptor {
  void* buffer;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  int32_t padding0;
  FootprintSafetyHandle safety;
  int32_t allocator;
  int32_t padding1;
} FootprintArrayDescriptor;

/* An inclusive range of int16 indices. The empty span is (32767, -32768), so widening it by a
 * value v gives (v, v) through plain min and max. */
typedef struct FootprintRowSpan {
  int16_t first;
  int16_t last;
} FootprintRowSpan;

/* 128 bytes per light; the bytes the library does not read belong to the host. */
typedef struct FootprintLightRecord {
  int32_t kind;
  uint8_t hostBytes0[64];
  FootprintFloat3 forward; /* world-space cone axis, any length */
  uint8_t hostBytes1[4];
  FootprintFloat3 position; /* world-space centre of a sphere, apex of a cone */
  uint8_t hostBytes2[4];
  float range;     /* radius of the ball */
  float coneAngle; /* full opening angle in degrees */
  uint8_t hostBytes3[20];
} FootprintLightRecord;

/* 136 bytes per box; bytes 88 to 135 belong to the host. */
typedef struct FootprintBoxRecord {
  FootprintFloat3 center;
  FootprintFloat3 extents; /* half sizes along the box's own axes */
  /* Read only when FootprintJob::boxRotationFromMatrix is set, and then only handed to the
   * host's Host.Math::GetRotation, which returns its rotation. */
  FootprintFloat4x4 localToWorld;
  uint8_t hostBytes[48];
} FootprintBoxRecord;

/* The job's parameter record, 384 bytes. The host fills everything but the four scratch fields at
 * the end, which the job overwrites for every index: concurrent calls need their own copies.
 * Flags are single bytes where any non-zero value means true (not C++ bools, for which a byte
 * holding 2 would be undefined behaviour).
 *
 * Job index = view x itemsPerView + item, for at most two views; items 0 to lights.length - 1
 * are lights, the rest boxes (box item - lights.length). The span block of an index is the
 * spansPerItem RowSpans of `spans` from index x spansPerItem: element 0 holds the rows the item
 * reaches, element 1 + r the columns it covers in grid row r (-1 and columns mean beyond the left
 * and right edge), everything else stays empty. The host keeps: itemsPerView >= 1; columns and
 * rows in 1..32767; spansPerItem >= rows + 1; enough lights, boxes and spans for every index,
 * with (highest index + 1) x spansPerItem below 2^31. The library checks none of it. */
typedef struct FootprintJob {
  FootprintArrayDescriptor lights; /* of FootprintLightRecord; lights.length is the light count */
  FootprintArrayDescriptor boxes;  /* of FootprintBoxRecord */
  uint8_t boxRotationFromMatrix;
  uint8_t padding0[7];
  FootprintArrayDescriptor spans; /* of FootprintRowSpan: the output */
  int32_t itemsPerView;
  int32_t spansPerItem;
  /* Per view, world to view space; the view looks along -z, and depth is -z. */
  FootprintFloat4x4 worldToView[2];
  /* Viewport coordinates to grid cells (x for columns, y for rows). */
  FootprintFloat2 gridScale;
  uint32_t reserved;
  /* Row line k of view v lies at view-plane y viewBottom[v] + (k x rowStep) x (viewTop[v] -
   * viewBottom[v]). */
  float rowStep;
  float viewBottom[2];
  float viewTop[2];
  /* Per view (scale.x, scale.y, offset.x, offset.y): viewport = view-plane point x scale +
   * offset. A view-plane point is (x, y) / depth in perspective and (x, y) in orthographic. */
  FootprintFloat4 viewScaleOffset[2];
  FootprintInt2 gridSize; /* (columns, rows) */
  float nearPlane;
  float farPlane;
  uint8_t orthographic;
  uint8_t padding1;
  /* Scratch, written by the job for every index. */
  int16_t rowMin;
  int16_t rowMax;
  uint8_t padding2[2];
  int32_t spanBase;
  int32_t viewIndex;
} FootprintJob;

FOOTPRINT_STATIC_ASSERT(sizeof(FootprintFloat2) == 8 && sizeof(FootprintFloat3) == 12 &&
                        sizeof(FootprintFloat4) == 16);
FOOTPRINT_STATIC_ASSERT(sizeof(FootprintInt2) == 8 && sizeof(FootprintFloat4x4) == 64);
FOOTPRINT_STATIC_ASSERT(sizeof(FootprintSafetyHandle) == 16);

FOOTPRINT_STATIC_ASSERT(sizeof(FootprintArrayDescriptor) == 48 &&
                        FOOTPRINT_ALIGNOF(FootprintArrayDescriptor) == 8);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, buffer) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, length) == 8);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, minIndex) == 12);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, maxIndex) == 16);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, padding0) == 20);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, safety) == 24);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, allocator) == 40);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintArrayDescriptor, padding1) == 44);

FOOTPRINT_STATIC_ASSERT(sizeof(FootprintRowSpan) == 4);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintRowSpan, first) == 0 &&
                        offsetof(FootprintRowSpan, last) == 2);

FOOTPRINT_STATIC_ASSERT(sizeof(FootprintLightRecord) == 128);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintLightRecord, kind) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintLightRecord, forward) == 68);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintLightRecord, position) == 84);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintLightRecord, range) == 100);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintLightRecord, coneAngle) == 104);

FOOTPRINT_STATIC_ASSERT(sizeof(FootprintBoxRecord) == 136);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintBoxRecord, center) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintBoxRecord, extents) == 12);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintBoxRecord, localToWorld) == 24);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintBoxRecord, hostBytes) == 88);

FOOTPRINT_STATIC_ASSERT(sizeof(FootprintJob) == 384 && FOOTPRINT_ALIGNOF(FootprintJob) == 8);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, lights) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, boxes) == 48);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, boxRotationFromMatrix) == 96);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, padding0) == 97);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, spans) == 104);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, itemsPerView) == 152);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, spansPerItem) == 156);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, worldToView) == 160);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, gridScale) == 288);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, reserved) == 296);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, rowStep) == 300);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, viewBottom) == 304);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, viewTop) == 312);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, viewScaleOffset) == 320);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, gridSize) == 352);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, nearPlane) == 360);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, farPlane) == 364);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, orthographic) == 368);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, padding1) == 369);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, rowMin) == 370);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, rowMax) == 372);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, padding2) == 374);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, spanBase) == 376);
FOOTPRINT_STATIC_ASSERT(offsetof(FootprintJob, viewIndex) == 380);

/* ----------------------------------------------------------------------------------------------
 * The host's functions
 * ------------------------------------------------------------------------------------------- */

/* Given a NUL-terminated service name, returns the service's function address. */
typedef void* (*FootprintNameResolverFn)(const char* name);
/* Returns the address of the calling thread's frame-chain head, a pointer-sized slot. */
typedef void** (*FootprintFrameChainGetterFn)(void);

/* Positions in FOOTPRINT_SERVICE_NAMES, which is also the order of resolution. */
enum FootprintServiceIndex {
  FootprintServiceHostAbort = 0,
  FootprintServiceGetWorkRange,
  FootprintServiceIsDefaultValue,
  FootprintServiceFree,
  FootprintServiceGetRotation,
  FootprintServiceAllocate,
  FootprintServiceAreHandlesPatched,
  FootprintServiceIsTempMemoryHandle,
  FootprintServiceGetTempMemoryHandle,
  FootprintServiceRelease,
  FootprintServiceCreate,
  FootprintServiceSetNestedContainer,
  FootprintServiceCount
};

/* The twelve services, in resolution order and by their default names (FOOTPRINT_SERVICE_*
 * holds this build's). Job threads call them concurrently, without a lock.
 *
 * "host_abort": leaves the running job for good with an exception type name and a message; does
 * not return. */
typedef void (*FootprintHostAbortFn)(const char* exceptionType, const char* message);
/* "Host.Jobs::GetWorkRange": `ranges` and `workerIndex` are the values the job entry was given.
 * Only the low byte of the answer counts: non-zero means the index range [*begin, *end) was
 * written and belongs to this call alone; zero means no index is left. */
typedef uint8_t (*FootprintGetWorkRangeFn)(void* ranges, int32_t workerIndex, int32_t* begin,
                                           int32_t* end);
/* "Host.Safety::IsDefaultValue": the answer is not used. */
typedef uint8_t (*FootprintIsDefaultValueFn)(FootprintSafetyHandle* handle);
/* "Host.Memory::Free": gives back a block taken with Allocate under the same label. */
typedef void (*FootprintFreeFn)(void* block, int32_t allocator);
/* "Host.Math::GetRotation": writes the rotation of the column-major matrix as a quaternion
 * (x, y, z, w) into the 16 zeroed bytes at `rotation`. */
typedef void (*FootprintGetRotationFn)(FootprintFloat4x4* matrix, FootprintFloat4* rotation);
/* "Host.Memory::Allocate": called with (size, alignment 4, label FOOTPRINT_TEMP_ALLOCATOR, 0, 0);
 * returns a block of that size (null only when memory has run out). The two trailing zeros are
 * passed as full 64-bit values, so a host that declares them 32 or 64 bits wide reads 0 either
 * way. */
typedef void* (*FootprintAllocateFn)(int64_t size, int32_t alignment, int32_t allocator,
                                     int64_t reserved0, int64_t reserved1);
/* "Host.Jobs::AreHandlesPatched": the answer is not used. */
typedef uint8_t (*FootprintAreHandlesPatchedFn)(void);
/* "Host.Safety::IsTempMemoryHandle": bit 0 of the answer says the handle is a temporary-memory
 * handle. */
typedef uint8_t (*FootprintIsTempMemoryHandleFn)(FootprintSafetyHandle* handle);
/* "Host.Safety::GetTempMemoryHandle": writes a temporary-memory handle into 16 zeroed bytes. */
typedef void (*FootprintGetTempMemoryHandleFn)(FootprintSafetyHandle* handle);
/* "Host.Safety::Release": releases the handle a copy of which is passed. */
typedef void (*FootprintReleaseFn)(FootprintSafetyHandle* handle);
/* "Host.Safety::Create" and "Host.Safety::SetNestedContainer": resolved, never called. */
typedef void (*FootprintCreateFn)(void);
typedef void (*FootprintSetNestedContainerFn)(void);

/* ----------------------------------------------------------------------------------------------
 * The five exports, as a host calls them
 * ------------------------------------------------------------------------------------------- */

/* FOOTPRINT_EXPORT_INITIALIZE: runs the externals routine, then the statics routine. Further
 * arguments a host passes are ignored. */
typedef void (*FootprintInitializeFn)(FootprintNameResolverFn resolve);
/* FOOTPRINT_EXPORT_EXTERNALS: calls the resolver once per service name, in order, and keeps
 * each answer; the answer for FOOTPRINT_SERVICE_HOST_ABORT is kept as the abort until set-up
 * replaces it. */
typedef void (*FootprintInitializeExternalsFn)(FootprintNameResolverFn resolve);
/* FOOTPRINT_EXPORT_STATICS: does nothing. */
typedef void (*FootprintInitializeStaticsFn)(void);
/* FOOTPRINT_EXPORT_SETUP_EXTRA: keeps the getter, puts the library's abort trampoline in the
 * place of the host's abort and returns the host's abort. Once after each initialize. */
typedef FootprintHostAbortFn (*FootprintSetupExtraFn)(FootprintFrameChainGetterFn frameChainGetter);
/* FOOTPRINT_EXPORT_JOB: links a frame into the calling thread's chain, takes index ranges until
 * none is left and works each index, unlinks the frame and returns. The two middle pointers are
 * ignored; `ranges` is opaque and only handed back to GetWorkRange. */
typedef void (*FootprintJobEntryFn)(FootprintJob* job, void* ignored0, void* ignored1, void* ranges,
                                    int32_t workerIndex);

#ifdef __cplusplus
} /* extern "C" */

/* The plain names of C++ code. */
using float2 = FootprintFloat2;
using float3 = FootprintFloat3;
using float4 = FootprintFloat4;
using int2 = FootprintInt2;
using float4x4 = FootprintFloat4x4;
using SafetyHandle = FootprintSafetyHandle;
using ArrayDescriptor = FootprintArrayDescriptor;
using RowSpan = FootprintRowSpan;
using LightRecord = FootprintLightRecord;
using BoxRecord = FootprintBoxRecord;
using NameResolverFn = FootprintNameResolverFn;
using FrameChainGetterFn = FootprintFrameChainGetterFn;
using HostAbortFn = FootprintHostAbortFn;
using GetWorkRangeFn = FootprintGetWorkRangeFn;
using IsDefaultValueFn = FootprintIsDefaultValueFn;
using FreeFn = FootprintFreeFn;
using GetRotationFn = FootprintGetRotationFn;
using AllocateFn = FootprintAllocateFn;
using AreHandlesPatchedFn = FootprintAreHandlesPatchedFn;
using IsTempMemoryHandleFn = FootprintIsTempMemoryHandleFn;
using GetTempMemoryHandleFn = FootprintGetTempMemoryHandleFn;
using ReleaseFn = FootprintReleaseFn;
using CreateFn = FootprintCreateFn;
using SetNestedContainerFn = FootprintSetNestedContainerFn;
using InitializeFn = FootprintInitializeFn;
using InitializeExternalsFn = FootprintInitializeExternalsFn;
using InitializeStaticsFn = FootprintInitializeStaticsFn;
using SetupExtraFn = FootprintSetupExtraFn;
using JobEntryFn = FootprintJobEntryFn;

inline constexpr int32_t kLightCone = FOOTPRINT_LIGHT_CONE;
inline constexpr int32_t kLightSphere = FOOTPRINT_LIGHT_SPHERE;

inline constexpr int kServiceHostAbort = FootprintServiceHostAbort;
inline constexpr int kServiceGetWorkRange = FootprintServiceGetWorkRange;
inline constexpr int kServiceIsDefaultValue = FootprintServiceIsDefaultValue;
inline constexpr int kServiceFree = FootprintServiceFree;
inline constexpr int kServiceGetRotation = FootprintServiceGetRotation;
inline constexpr int kServiceAllocate = FootprintServiceAllocate;
inline constexpr int kServiceAreHandlesPatched = FootprintServiceAreHandlesPatched;
inline constexpr int kServiceIsTempMemoryHandle = FootprintServiceIsTempMemoryHandle;
inline constexpr int kServiceGetTempMemoryHandle = FootprintServiceGetTempMemoryHandle;
inline constexpr int kServiceRelease = FootprintServiceRelease;
inline constexpr int kServiceCreate = FootprintServiceCreate;
inline constexpr int kServiceSetNestedContainer = FootprintServiceSetNestedContainer;
inline constexpr int kServiceCount = FootprintServiceCount;

inline constexpr int16_t kEmptyFirst = FOOTPRINT_EMPTY_FIRST;
inline constexpr int16_t kEmptyLast = FOOTPRINT_EMPTY_LAST;
inline constexpr RowSpan kEmptySpan{kEmptyFirst, kEmptyLast};
inline constexpr uint32_t kEmptySpanWord = FOOTPRINT_EMPTY_SPAN_WORD;
inline constexpr int32_t kTempAllocator = FOOTPRINT_TEMP_ALLOCATOR;

namespace names {

inline constexpr const char* kServiceNames[kServiceCount] = FOOTPRINT_SERVICE_NAMES;

inline constexpr const char kInvalidOperation[] = FOOTPRINT_ABORT_INVALID_OPERATION;
inline constexpr const char kDisposeInvalidAllocator[] = FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR;
inline constexpr const char kDisposeCustomAllocator[] = FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR;
inline constexpr const char kOutOfMemory[] = FOOTPRINT_ABORT_OUT_OF_MEMORY;
inline constexpr const char kTempAllocatorNoMemory[] = FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY;

}  // namespace names

}  // namespace footprint
#endif

#endif /* FOOTPRINT_FOOTPRINT_H */
