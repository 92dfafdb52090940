// The cells covered by an oriented box.
//
//   rotation (host) -> 8 corners in view space -> corners within [near, far] + edge crossings of
//   the near and far planes -> projected points -> convex outline (gift wrapping, each vertex
//   marked as reached) -> row lines crossed by the outline's edges
//
// The corners, the projected points and the outline live in three arrays from the host's
// temporary allocator, taken in that order and given back in the reverse order on every path.
#include "boxes/footprint_box.h"

#include <cmath>
#include <cstdint>

#include "boxes/box_outline.h"
#include "boxes/outline_check.h"
#include "boxes/outline_crossing.h"
#include "boxes/outline_lines.h"
#include "boxes/wide_box_outline.h"
#include "core/float_math.h"
#include "core/host_services.h"
#include "core/marking.h"
#include "core/temp_array.h"

namespace footprint {

namespace {

// Corner i has +1 where bit 2 (x), bit 1 (y) or bit 0 (z) of i is set.
constexpr float3 kBoxCornerSigns[8] = {
    {-1, -1, -1}, {-1, -1, +1}, {-1, +1, -1}, {-1, +1, +1},
    {+1, -1, -1}, {+1, -1, +1}, {+1, +1, -1}, {+1, +1, +1},
};

// The four corners with an even number of set bits, each followed by its three neighbours: the
// twelve (corner, neighbour) pairs are the twelve edges of the box, each once.
constexpr int32_t kBoxEdgeGroups[4][4] = {
    {0, 4, 2, 1},
    {3, 7, 1, 2},
    {5, 1, 7, 4},
    {6, 2, 4, 7},
};

// Twelve edges, each crossing the near and the far plane at most once, plus eight corners.
constexpr int32_t kClipCapacity = 8 + 2 * 12;

struct Quaternion {
  float3 q;
  float w;
};

Quaternion BoxRotation(const FootprintJob& job, const BoxRecord& box) {
  if (job.boxRotationFromMatrix == 0) return {{0.0f, 0.0f, 0.0f}, 1.0f};
  // The host gets its own copy of the matrix and a zeroed result to fill. Its answer is used as
  // it comes, not normalised: a quaternion of length s scales the box by s^2 as well.
  float4x4 matrix = box.localToWorld;
  float4 rotation{0.0f, 0.0f, 0.0f, 0.0f};
  gHost.getRotation(&matrix, &rotation);
  return {{rotation.x, rotation.y, rotation.z}, rotation.w};
}

// v rotated by (q, w): t = 2 (q x v), r = (v + w t) + q x t.
float3 Rotate(Quaternion rotation, float3 v) {
  const float3 d = Cross(rotation.q, v);
  const float3 t = d + d;
  return (v + (t * rotation.w)) + Cross(rotation.q, t);
}

// (x, y, depth) of the box's corners under the view's matrix. The view position is
// c3 + (c2 p.z + (c0 p.x + c1 p.y)): the same sums as TransformPoint's with the operands of each
// swapped, which float addition does not notice, so TransformPoint gives the very same bits.
void PlaceCorners(const FootprintJob& job, const BoxRecord& box, Quaternion rotation,
                  float3* corners) {
  const float4x4& worldToView = job.worldToView[job.viewIndex];
  for (int32_t i = 0; i < 8; ++i) {
    const float3 sign = kBoxCornerSigns[i];
    const float3 v{box.extents.x * sign.x, box.extents.y * sign.y, box.extents.z * sign.z};
    const float3 world = box.center + Rotate(rotation, v);
    const float3 e = TransformPoint(worldToView, world);
    corners[i] = float3{e.x, e.y, -e.z};
  }
}

// A box with an extent of 0, or one so small against the largest (below 2^-12 of it) that its
// opposite faces' crossings of a depth plane can come out within a few units in the last place
// of each other. Only such boxes can mislead the outline walk, so only they pay for its check.
bool IsFlat(float3 extents) {
  const float x = std::fabs(extents.x), y = std::fabs(extents.y), z = std::fabs(extents.z);
  const float largest = MaxNumber(x, MaxNumber(y, z));
  return MinNumber(x, MinNumber(y, z)) <= largest * 0x1p-12f;
}

float2 Project(const FootprintJob& job, float3 p) {
  if (job.orthographic != 0) return {p.x, p.y};
  return {p.x / p.z, p.y / p.z};
}

// A corner counts when its depth lies in [near, far]; a NaN depth fails both tests.
void AppendCornersInRange(const FootprintJob& job, const float3* corners, ClipPointList& clip) {
  for (int32_t i = 0; i < 8; ++i) {
    const float depth = corners[i].z;
    if (depth >= job.nearPlane && depth <= job.farPlane) clip.Append(Project(job, corners[i]));
  }
}

// Where edge a-n crosses the plane at depth `plane`, if exactly one end lies in front of it.
// A NaN depth is never in front, so an edge from a NaN corner to one in front is cut, and its
// crossing comes out NaN; it is appended anyway and drops out in the walk and the marking.
void AppendPlaneCrossing(const FootprintJob& job, float3 a, float3 n, float plane,
                         ClipPointList& clip) {
  if ((a.z < plane) == (n.z < plane)) return;
  const float s = (plane - a.z) / (n.z - a.z);
  const float3 p{a.x + ((n.x - a.x) * s), a.y + ((n.y - a.y) * s), a.z + ((n.z - a.z) * s)};
  // Under perspective the crossing is divided by its own interpolated depth, not by the plane.
  clip.Append(Project(job, p));
}

void AppendPlaneCrossings(const FootprintJob& job, const float3* corners, ClipPointList& clip) {
  for (const auto& group : kBoxEdgeGroups) {
    const float3 a = corners[group[0]];
    for (int32_t neighbour = 1; neighbour < 4; ++neighbour) {
      const float3 n = corners[group[neighbour]];
      AppendPlaneCrossing(job, a, n, job.nearPlane, clip);
      AppendPlaneCrossing(job, a, n, job.farPlane, clip);
    }
  }
}

// Each row line is intersected with every edge of the outline, the closing edge included: in
// lanes of the chosen instruction set, or one line at a time in the scalar reference.
void ScanOutline(FootprintJob& job, const float2* hull, int32_t hullCount) {
  switch (gInstructionSet) {
    case InstructionSet::kAvx512:
      return avx512::ScanOutlineLines(job, hull, hullCount);
    case InstructionSet::kAvx2:
      return avx2::ScanOutlineLines(job, hull, hullCount);
    case InstructionSet::kSse2:
      return sse2::ScanOutlineLines(job, hull, hullCount);
    case InstructionSet::kScalar:
      break;
  }
  ScanRowLines(job, [&](float y, RowSpan& lineSpan) {
    for (int32_t i = 0; i < hullCount; ++i) {
      float x;
      if (EdgeCrossesRowLine(hull[i], hull[i + 1 < hullCount ? i + 1 : 0], y, x)) {
        MarkColumn(job, x, lineSpan);
      }
    }
  });
}

}  // namespace

void FootprintBox(FootprintJob& job, int32_t item) {
  const BoxRecord& box = static_cast<const BoxRecord*>(job.boxes.buffer)[item - job.lights.length];
  const Quaternion rotation = BoxRotation(job, box);

  ArrayDescriptor cornerArray = AllocateTempOrAbort(8, sizeof(float3), nullptr, 0);
  ArrayDescriptor* held[2] = {&cornerArray};
  ArrayDescriptor clipArray = AllocateTempOrAbort(kClipCapacity, sizeof(float2), held, 1);
  held[1] = &clipArray;

  float3* corners = static_cast<float3*>(cornerArray.buffer);
  ClipPointList clip{static_cast<float2*>(clipArray.buffer)};
  PlaceCorners(job, box, rotation, corners);
  AppendCornersInRange(job, corners, clip);
  AppendPlaneCrossings(job, corners, clip);

  ArrayDescriptor hullArray = AllocateTempOrAbort(clip.count, sizeof(float2), held, 2);
  if (NeedsWideOutline(job, corners)) {
    float2 outline[kWideOutlineCapacity];
    const int32_t count =
        WideOutline(job, box.center, box.extents, rotation.q, rotation.w, outline);
    if (count > 0) {
      for (int32_t i = 0; i < count; ++i) MarkPoint(job, outline[i].x, outline[i].y);
      ClampRowRange(job);
      ScanOutline(job, outline, count);
      WriteRowRange(job);
    }
  } else if (clip.count > 0) {
    float2* hull = static_cast<float2*>(hullArray.buffer);
    int32_t hullCount = WalkOutline(clip.points, clip.count, clip.startIndex, hull,
                                    [&](float2 p) { MarkPoint(job, p.x, p.y); });
    // A walk misled by near-coincident points (a flat box's crossings) is replaced by the
    // outline of all the points; its own marks are points of that outline's interior or edge.
    if (IsFlat(box.extents) && OutlineLeavesPointOut(clip.points, clip.count, hull, hullCount)) {
      hullCount = ConvexOutline(clip.points, clip.count, hull);
      for (int32_t i = 0; i < hullCount; ++i) MarkPoint(job, hull[i].x, hull[i].y);
    }
    ClampRowRange(job);
    ScanOutline(job, hull, hullCount);
    WriteRowRange(job);
  }

  Dispose(hullArray);
  Dispose(clipArray);
  Dispose(cornerArray);
}

}  // namespace footprint
