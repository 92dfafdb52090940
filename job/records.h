// The records that cross the boundary between the host and the job. Every offset, width and
// padding byte here is part of a format the host shares with us, so each one is pinned by a
// static_assert below: a change that moves a field fails to compile instead of corrupting output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace footprint {

struct float2 {
  float x, y;
};
struct float3 {
  float x, y, z;
};
struct float4 {
  float x, y, z, w;
};
struct int2 {
  int32_t x, y;
};
// Stored column by column: c0..c3 are the matrix's columns, c3 holds the translation.
struct float4x4 {
  float4 c0, c1, c2, c3;
};

// Sixteen bytes owned by the host; the job never looks inside.
struct SafetyHandle {
  uint32_t words[4];
};

// The host's container descriptor. The job reads `buffer` (and `length` of the lights) of the
// descriptors it is given and builds its own for temporary arrays.
struct ArrayDescriptor {
  void* buffer;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  int32_t padding0;
  SafetyHandle safety;
  int32_t allocator;
  int32_t padding1;
};

// An inclusive range of int16 indices. The empty span is (32767, -32768), so widening it by a
// value v gives (v, v) through plain min and max.
struct RowSpan {
  int16_t first;
  int16_t last;
};

inline constexpr int16_t kEmptyFirst = 32767;
inline constexpr int16_t kEmptyLast = -32768;
inline constexpr RowSpan kEmptySpan{kEmptyFirst, kEmptyLast};
// The empty span as one little-endian 32-bit word, as the host sees it in memory.
inline constexpr uint32_t kEmptySpanWord = 0x80007fffu;

enum LightKind : int32_t {
  kLightCone = 0,
  kLightSphere = 2,
};

// 128 bytes per light; the bytes the job does not read belong to the host.
struct LightRecord {
  int32_t kind;
  uint8_t hostBytes0[64];
  float3 forward;  // world-space cone axis, any length
  uint8_t hostBytes1[4];
  float3 position;  // world-space centre of a sphere, apex of a cone
  uint8_t hostBytes2[4];
  float range;      // radius of the ball
  float coneAngle;  // full opening angle in degrees
  uint8_t hostBytes3[20];
};

// 136 bytes per box; bytes 88 to 135 belong to the host.
struct BoxRecord {
  float3 center;
  float3 extents;  // half sizes along the box's own axes
  float4x4 localToWorld;
  uint8_t hostBytes[48];
};

// The job's parameter record. The host fills everything but the four scratch fields at the end,
// which the job overwrites for every index; concurrent calls therefore need their own copies.
// Flags are single bytes where any non-zero value means true, so they are not C++ bools (a bool
// holding 2 would be undefined behaviour).
struct alignas(8) FootprintJob {
  ArrayDescriptor lights;  // of LightRecord; lights.length is the light count
  ArrayDescriptor boxes;   // of BoxRecord
  uint8_t boxRotationFromMatrix;
  uint8_t padding0[7];
  ArrayDescriptor spans;  // of RowSpan: the output
  int32_t itemsPerView;
  int32_t spansPerItem;
  float4x4 worldToView[2];
  float2 gridScale;
  uint32_t reserved;
  float rowStep;
  float viewBottom[2];
  float viewTop[2];
  float4 viewScaleOffset[2];  // (scale.x, scale.y, offset.x, offset.y) per view
  int2 gridSize;              // (columns, rows)
  float nearPlane;
  float farPlane;
  uint8_t orthographic;
  uint8_t padding1;
  // Scratch, written by the job for every index.
  int16_t rowMin;
  int16_t rowMax;
  uint8_t padding2[2];
  int32_t spanBase;
  int32_t viewIndex;
};

static_assert(sizeof(float2) == 8 && sizeof(float3) == 12 && sizeof(float4) == 16);
static_assert(sizeof(int2) == 8 && sizeof(float4x4) == 64);
static_assert(sizeof(SafetyHandle) == 16);

static_assert(sizeof(ArrayDescriptor) == 48 && alignof(ArrayDescriptor) == 8);
static_assert(offsetof(ArrayDescriptor, buffer) == 0);
static_assert(offsetof(ArrayDescriptor, length) == 8);
static_assert(offsetof(ArrayDescriptor, minIndex) == 12);
static_assert(offsetof(ArrayDescriptor, maxIndex) == 16);
static_assert(offsetof(ArrayDescriptor, padding0) == 20);
static_assert(offsetof(ArrayDescriptor, safety) == 24);
static_assert(offsetof(ArrayDescriptor, allocator) == 40);
static_assert(offsetof(ArrayDescriptor, padding1) == 44);

static_assert(sizeof(RowSpan) == 4);
static_assert(offsetof(RowSpan, first) == 0 && offsetof(RowSpan, last) == 2);

static_assert(sizeof(LightRecord) == 128);
static_assert(offsetof(LightRecord, kind) == 0);
static_assert(offsetof(LightRecord, forward) == 68);
static_assert(offsetof(LightRecord, position) == 84);
static_assert(offsetof(LightRecord, range) == 100);
static_assert(offsetof(LightRecord, coneAngle) == 104);

static_assert(sizeof(BoxRecord) == 136);
static_assert(offsetof(BoxRecord, center) == 0);
static_assert(offsetof(BoxRecord, extents) == 12);
static_assert(offsetof(BoxRecord, localToWorld) == 24);
static_assert(offsetof(BoxRecord, hostBytes) == 88);

static_assert(sizeof(FootprintJob) == 384 && alignof(FootprintJob) == 8);
static_assert(offsetof(FootprintJob, lights) == 0);
static_assert(offsetof(FootprintJob, boxes) == 48);
static_assert(offsetof(FootprintJob, boxRotationFromMatrix) == 96);
static_assert(offsetof(FootprintJob, padding0) == 97);
static_assert(offsetof(FootprintJob, spans) == 104);
static_assert(offsetof(FootprintJob, itemsPerView) == 152);
static_assert(offsetof(FootprintJob, spansPerItem) == 156);
static_assert(offsetof(FootprintJob, worldToView) == 160);
static_assert(offsetof(FootprintJob, gridScale) == 288);
static_assert(offsetof(FootprintJob, reserved) == 296);
static_assert(offsetof(FootprintJob, rowStep) == 300);
static_assert(offsetof(FootprintJob, viewBottom) == 304);
static_assert(offsetof(FootprintJob, viewTop) == 312);
static_assert(offsetof(FootprintJob, viewScaleOffset) == 320);
static_assert(offsetof(FootprintJob, gridSize) == 352);
static_assert(offsetof(FootprintJob, nearPlane) == 360);
static_assert(offsetof(FootprintJob, farPlane) == 364);
static_assert(offsetof(FootprintJob, orthographic) == 368);
static_assert(offsetof(FootprintJob, padding1) == 369);
static_assert(offsetof(FootprintJob, rowMin) == 370);
static_assert(offsetof(FootprintJob, rowMax) == 372);
static_assert(offsetof(FootprintJob, padding2) == 374);
static_assert(offsetof(FootprintJob, spanBase) == 376);
static_assert(offsetof(FootprintJob, viewIndex) == 380);

}  // namespace footprint
