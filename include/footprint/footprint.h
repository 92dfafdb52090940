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
 * In C++ everything is declared in namespace footprint (footprint::FootprintJob); in C the names
 * are plain. docs/host-guide.md says what a host must do to run the job. */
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

/* The five exported entry points. Names with dots are not C identifiers, so a host looks them up
 * by these strings (dlsym, GetProcAddress); the build writes the library's export list from these
 * lines, one name per line. */
#define FOOTPRINT_EXPORT_JOB "a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_INITIALIZE "lib.initialize"
#define FOOTPRINT_EXPORT_EXTERNALS "lib.initialize.externals.a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_STATICS "lib.initialize.statics.a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_SETUP_EXTRA "lib.setup_extra"

/* The twelve engine services, by the names the library passes to the resolver. */
#define FOOTPRINT_SERVICE_HOST_ABORT "host_abort"
#define FOOTPRINT_SERVICE_GET_WORK_RANGE "Host.Jobs::GetWorkRange"
#define FOOTPRINT_SERVICE_IS_DEFAULT_VALUE "Host.Safety::IsDefaultValue"
#define FOOTPRINT_SERVICE_FREE "Host.Memory::Free"
#define FOOTPRINT_SERVICE_GET_ROTATION "Host.Math::GetRotation"
#define FOOTPRINT_SERVICE_ALLOCATE "Host.Memory::Allocate"
#define FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED "Host.Jobs::AreHandlesPatched"
#define FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE "Host.Safety::IsTempMemoryHandle"
#define FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE "Host.Safety::GetTempMemoryHandle"
#define FOOTPRINT_SERVICE_RELEASE "Host.Safety::Release"
#define FOOTPRINT_SERVICE_CREATE "Host.Safety::Create"
#define FOOTPRINT_SERVICE_SET_NESTED_CONTAINER "Host.Safety::SetNestedContainer"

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

/* The aborts the library can raise: one exception type with the two messages of giving back a
 * temporary array, and one for a temporary allocator that answers a non-empty request with no
 * memory (an empty array there would silently drop a box that covers cells). */
#define FOOTPRINT_ABORT_INVALID_OPERATION "System.InvalidOperationException"
#define FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR \
  "The array can not be disposed because it was not allocated with a valid allocator."
#define FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR                                                \
  "The array can not be disposed because it was allocated with a custom allocator; dispose it " \
  "through that allocator."
#define FOOTPRINT_ABORT_OUT_OF_MEMORY "System.OutOfMemoryException"
#define FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY \
  "The temporary allocator returned no memory for a box's working array."

/* The empty span (32767, -32768), and the same as one little-endian 32-bit word. */
#define FOOTPRINT_EMPTY_FIRST 32767
#define FOOTPRINT_EMPTY_LAST (-32768)
#define FOOTPRINT_EMPTY_SPAN_WORD 0x80007fffu

/* The allocator label of the host's temporary allocator, the only one the library uses. */
#define FOOTPRINT_TEMP_ALLOCATOR 2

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

typedef struct float2 {
  float x, y;
} float2;
typedef struct float3 {
  float x, y, z;
} float3;
typedef struct float4 {
  float x, y, z, w;
} float4;
typedef struct int2 {
  int32_t x, y;
} int2;
/* Stored column by column: c0..c3 are the matrix's columns, c3 holds the translation. */
typedef struct float4x4 {
  float4 c0, c1, c2, c3;
} float4x4;

/* Sixteen bytes owned by the host; the library never looks inside. */
typedef struct SafetyHandle {
  uint32_t words[4];
} SafetyHandle;

/* The host's container descriptor. The library reads `buffer` (and `length` of the lights) of the
 * descriptors it is given, and builds its own for its temporary arrays: minIndex 0, maxIndex
 * length - 1, allocator FOOTPRINT_TEMP_ALLOCATOR, padding zero. */
typedef struct ArrayDescriptor {
  void* buffer;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  int32_t padding0;
  SafetyHandle safety;
  int32_t allocator;
  int32_t padding1;
} ArrayDescriptor;

/* An inclusive range of int16 indices. The empty span is (32767, -32768), so widening it by a
 * value v gives (v, v) through plain min and max. */
typedef struct RowSpan {
  int16_t first;
  int16_t last;
} RowSpan;

/* Values of LightRecord::kind that have a footprint; a light of any other kind is skipped. */
enum {
  kLightCone = 0,   /* the part of the ball within half the opening angle of the axis */
  kLightSphere = 2, /* the ball of radius `range` around `position` */
};

/* 128 bytes per light; the bytes the library does not read belong to the host. */
typedef struct LightRecord {
  int32_t kind;
  uint8_t hostBytes0[64];
  float3 forward; /* world-space cone axis, any length */
  uint8_t hostBytes1[4];
  float3 position; /* world-space centre of a sphere, apex of a cone */
  uint8_t hostBytes2[4];
  float range;     /* radius of the ball */
  float coneAngle; /* full opening angle in degrees */
  uint8_t hostBytes3[20];
} LightRecord;

/* 136 bytes per box; bytes 88 to 135 belong to the host. */
typedef struct BoxRecord {
  float3 center;
  float3 extents; /* half sizes along the box's own axes */
  /* Read only when FootprintJob::boxRotationFromMatrix is set, and then only handed to the
   * host's Host.Math::GetRotation, which returns its rotation. */
  float4x4 localToWorld;
  uint8_t hostBytes[48];
} BoxRecord;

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
  ArrayDescriptor lights; /* of LightRecord; lights.length is the light count */
  ArrayDescriptor boxes;  /* of BoxRecord */
  uint8_t boxRotationFromMatrix;
  uint8_t padding0[7];
  ArrayDescriptor spans; /* of RowSpan: the output */
  int32_t itemsPerView;
  int32_t spansPerItem;
  /* Per view, world to view space; the view looks along -z, and depth is -z. */
  float4x4 worldToView[2];
  /* Viewport coordinates to grid cells (x for columns, y for rows). */
  float2 gridScale;
  uint32_t reserved;
  /* Row line k of view v lies at view-plane y viewBottom[v] + (k x rowStep) x (viewTop[v] -
   * viewBottom[v]). */
  float rowStep;
  float viewBottom[2];
  float viewTop[2];
  /* Per view (scale.x, scale.y, offset.x, offset.y): viewport = view-plane point x scale +
   * offset. A view-plane point is (x, y) / depth in perspective and (x, y) in orthographic. */
  float4 viewScaleOffset[2];
  int2 gridSize; /* (columns, rows) */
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

FOOTPRINT_STATIC_ASSERT(sizeof(float2) == 8 && sizeof(float3) == 12 && sizeof(float4) == 16);
FOOTPRINT_STATIC_ASSERT(sizeof(int2) == 8 && sizeof(float4x4) == 64);
FOOTPRINT_STATIC_ASSERT(sizeof(SafetyHandle) == 16);

FOOTPRINT_STATIC_ASSERT(sizeof(ArrayDescriptor) == 48 && FOOTPRINT_ALIGNOF(ArrayDescriptor) == 8);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, buffer) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, length) == 8);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, minIndex) == 12);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, maxIndex) == 16);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, padding0) == 20);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, safety) == 24);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, allocator) == 40);
FOOTPRINT_STATIC_ASSERT(offsetof(ArrayDescriptor, padding1) == 44);

FOOTPRINT_STATIC_ASSERT(sizeof(RowSpan) == 4);
FOOTPRINT_STATIC_ASSERT(offsetof(RowSpan, first) == 0 && offsetof(RowSpan, last) == 2);

FOOTPRINT_STATIC_ASSERT(sizeof(LightRecord) == 128);
FOOTPRINT_STATIC_ASSERT(offsetof(LightRecord, kind) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(LightRecord, forward) == 68);
FOOTPRINT_STATIC_ASSERT(offsetof(LightRecord, position) == 84);
FOOTPRINT_STATIC_ASSERT(offsetof(LightRecord, range) == 100);
FOOTPRINT_STATIC_ASSERT(offsetof(LightRecord, coneAngle) == 104);

FOOTPRINT_STATIC_ASSERT(sizeof(BoxRecord) == 136);
FOOTPRINT_STATIC_ASSERT(offsetof(BoxRecord, center) == 0);
FOOTPRINT_STATIC_ASSERT(offsetof(BoxRecord, extents) == 12);
FOOTPRINT_STATIC_ASSERT(offsetof(BoxRecord, localToWorld) == 24);
FOOTPRINT_STATIC_ASSERT(offsetof(BoxRecord, hostBytes) == 88);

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
typedef void* (*NameResolverFn)(const char* name);
/* Returns the address of the calling thread's frame-chain head, a pointer-sized slot. */
typedef void** (*FrameChainGetterFn)(void);

/* Positions in FOOTPRINT_SERVICE_NAMES, which is also the order of resolution. */
enum FootprintServiceIndex {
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
  kServiceCount
};

/* The twelve services, in resolution order. Job threads call them concurrently, without a lock.
 *
 * "host_abort": leaves the running job for good with an exception type name and a message; does
 * not return. */
typedef void (*HostAbortFn)(const char* exceptionType, const char* message);
/* "Host.Jobs::GetWorkRange": `ranges` and `workerIndex` are the values the job entry was given.
 * Only the low byte of the answer counts: non-zero means the index range [*begin, *end) was
 * written and belongs to this call alone; zero means no index is left. */
typedef uint8_t (*GetWorkRangeFn)(void* ranges, int32_t workerIndex, int32_t* begin, int32_t* end);
/* "Host.Safety::IsDefaultValue": the answer is not used. */
typedef uint8_t (*IsDefaultValueFn)(SafetyHandle* handle);
/* "Host.Memory::Free": gives back a block taken with Allocate under the same label. */
typedef void (*FreeFn)(void* block, int32_t allocator);
/* "Host.Math::GetRotation": writes the rotation of the column-major matrix as a quaternion
 * (x, y, z, w) into the 16 zeroed bytes at `rotation`. */
typedef void (*GetRotationFn)(float4x4* matrix, float4* rotation);
/* "Host.Memory::Allocate": called with (size, alignment 4, label FOOTPRINT_TEMP_ALLOCATOR, 0, 0);
 * returns a block of that size (null only when memory has run out). */
typedef void* (*AllocateFn)(int64_t size, int32_t alignment, int32_t allocator, int32_t reserved0,
                            int32_t reserved1);
/* "Host.Jobs::AreHandlesPatched": the answer is not used. */
typedef uint8_t (*AreHandlesPatchedFn)(void);
/* "Host.Safety::IsTempMemoryHandle": bit 0 of the answer says the handle is a temporary-memory
 * handle. */
typedef uint8_t (*IsTempMemoryHandleFn)(SafetyHandle* handle);
/* "Host.Safety::GetTempMemoryHandle": writes a temporary-memory handle into 16 zeroed bytes. */
typedef void (*GetTempMemoryHandleFn)(SafetyHandle* handle);
/* "Host.Safety::Release": releases the handle a copy of which is passed. */
typedef void (*ReleaseFn)(SafetyHandle* handle);
/* "Host.Safety::Create" and "Host.Safety::SetNestedContainer": resolved, never called. */
typedef void (*CreateFn)(void);
typedef void (*SetNestedContainerFn)(void);

/* ----------------------------------------------------------------------------------------------
 * The five exports, as a host calls them
 * ------------------------------------------------------------------------------------------- */

/* FOOTPRINT_EXPORT_INITIALIZE: runs the externals routine, then the statics routine. Further
 * arguments a host passes are ignored. */
typedef void (*InitializeFn)(NameResolverFn resolve);
/* FOOTPRINT_EXPORT_EXTERNALS: calls the resolver once per service name, in order, and keeps
 * each answer; "host_abort" is kept as the abort until set-up replaces it. */
typedef void (*InitializeExternalsFn)(NameResolverFn resolve);
/* FOOTPRINT_EXPORT_STATICS: does nothing. */
typedef void (*InitializeStaticsFn)(void);
/* FOOTPRINT_EXPORT_SETUP_EXTRA: keeps the getter, puts the library's abort trampoline in the
 * place of the host's abort and returns the host's abort. Once after each initialize. */
typedef HostAbortFn (*SetupExtraFn)(FrameChainGetterFn frameChainGetter);
/* FOOTPRINT_EXPORT_JOB: links a frame into the calling thread's chain, takes index ranges until
 * none is left and works each index, unlinks the frame and returns. The two middle pointers are
 * ignored; `ranges` is opaque and only handed back to GetWorkRange. */
typedef void (*JobEntryFn)(FootprintJob* job, void* ignored0, void* ignored1, void* ranges,
                           int32_t workerIndex);

#ifdef __cplusplus
} /* extern "C" */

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
