// The cells covered by an oriented box.
//
//   rotation (host) -> 8 corners in view space -> corners within [near, far] + edge crossings of
//   the near and far planes -> projected points -> convex outline (gift wrapping, each vertex
//   marked as reached) -> row lines crossed by the outline's edges
//
// The corners, the projected points and the outline live in three arrays from the host's
// temporary allocator, taken in that order and given back in the reverse order on every path.
#include "boxes/footprint_box.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "boxes/box_outline.h"
#include "boxes/outline_check.h"
#include "boxes/outline_crossing.h"
#include "boxes/outline_lines.h"
#include "boxes/wide_box_outline.h"
#include "core/float_math.h"
#include "core/four_lanes.h"
#include "core/host_services.h"
#include "core/instruction_set.h"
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

// PlaceCorners and then AppendCornersInRange with four corners side by side in each of two
// groups (corners 0-3 and 4-7, the x sign fixed within a group), every lane performing the
// scalar steps in their order:
//
//   v = extents x sign; d = q x v; t = d + d; r = (v + t w) + q x t; p = centre + r
//   e = ((c0 p.x + c1 p.y) + c2 p.z) + c3; corner = (e.x, e.y, -e.z)
//   in range when near <= depth <= far; projected (e.x / depth, e.y / depth), or (e.x, e.y)
//
// The corners in range are then appended one by one in corner order, as the scalar loop does,
// so the start of the walk comes out the same. The sixteen divisions overlap in four. The
// corners' bounds for NeedsWideOutline come from the same lanes: while every coordinate is
// finite, a largest or least value does not depend on the order in which it is sought (two
// zeros of either sign weigh the same there). So do the sides of the near and far planes on
// which the corners lie: bit i of `inFront.near` is set when corner i's depth is less than the
// near plane (a NaN depth never is), and likewise for the far plane.
struct CornersInFront {
  uint32_t near, far;
};

void PlaceCornersInLanes(const FootprintJob& job, const BoxRecord& box, Quaternion rotation,
                         float3* corners, ClipPointList& clip, CornerBounds& bounds,
                         CornersInFront& inFront) {
  const float4x4& m = job.worldToView[job.viewIndex];
  const Float4 qx = Splat4(rotation.q.x), qy = Splat4(rotation.q.y), qz = Splat4(rotation.q.z);
  const Float4 w = Splat4(rotation.w);
  const Float4 signY{-1.0f, -1.0f, +1.0f, +1.0f};
  const Float4 signZ{-1.0f, +1.0f, -1.0f, +1.0f};
  const Float4 nearPlane = Splat4(job.nearPlane), farPlane = Splat4(job.farPlane);
  Float4 px[2], py[2];
  Int4 inRange[2];
  Float4 size = Splat4(0.0f), minDepth, maxDepth;
  Int4 finite = {-1, -1, -1, -1};
  inFront = {0, 0};
  for (int32_t group = 0; group < 2; ++group) {
    const Float4 vx = Splat4(box.extents.x) * Splat4(group == 0 ? -1.0f : +1.0f);
    const Float4 vy = Splat4(box.extents.y) * signY;
    const Float4 vz = Splat4(box.extents.z) * signZ;
    const Float4 dx = (qy * vz) - (qz * vy);
    const Float4 dy = (qz * vx) - (qx * vz);
    const Float4 dz = (qx * vy) - (qy * vx);
    const Float4 tx = dx + dx, ty = dy + dy, tz = dz + dz;
    const Float4 rx = (vx + (tx * w)) + ((qy * tz) - (qz * ty));
    const Float4 ry = (vy + (ty * w)) + ((qz * tx) - (qx * tz));
    const Float4 rz = (vz + (tz * w)) + ((qx * ty) - (qy * tx));
    const Float4 x = Splat4(box.center.x) + rx;
    const Float4 y = Splat4(box.center.y) + ry;
    const Float4 z = Splat4(box.center.z) + rz;
    const Float4 ex =
        (((Splat4(m.c0.x) * x) + (Splat4(m.c1.x) * y)) + (Splat4(m.c2.x) * z)) + Splat4(m.c3.x);
    const Float4 ey =
        (((Splat4(m.c0.y) * x) + (Splat4(m.c1.y) * y)) + (Splat4(m.c2.y) * z)) + Splat4(m.c3.y);
    const Float4 ez =
        (((Splat4(m.c0.z) * x) + (Splat4(m.c1.z) * y)) + (Splat4(m.c2.z) * z)) + Splat4(m.c3.z);
    const Float4 depth = -ez;
    // Corners 4 group to 4 group + 3 as (x, y, depth) triples, moved out with three stores.
    const Float4 xy = __builtin_shufflevector(ex, ey, 0, 4, 1, 5);
    const Float4 yz = __builtin_shufflevector(ey, depth, 1, 5, 2, 6);
    const Float4 lastXy = __builtin_shufflevector(ex, ey, 3, 7, 3, 7);
    const Float4 triples[3] = {__builtin_shufflevector(xy, depth, 0, 1, 4, 2),
                               __builtin_shufflevector(yz, ex, 0, 1, 6, 2),
                               __builtin_shufflevector(depth, lastXy, 2, 4, 5, 3)};
    static_assert(sizeof triples == 4 * sizeof(float3));
    __builtin_memcpy(corners + (group * 4), triples, sizeof triples);
    const uint32_t shift = static_cast<uint32_t>(group * 4);
    inFront.near |= static_cast<uint32_t>(_mm_movemask_ps((__m128)(depth < nearPlane))) << shift;
    inFront.far |= static_cast<uint32_t>(_mm_movemask_ps((__m128)(depth < farPlane))) << shift;
    const Float4 ax = Abs4(ex), ay = Abs4(ey), az = Abs4(depth);
    const Float4 largest = Splat4(FLT_MAX);
    finite &= (ax <= largest) & (ay <= largest) & (az <= largest);
    size = ax > size ? ax : size;
    size = ay > size ? ay : size;
    size = az > size ? az : size;
    minDepth = group == 0 ? depth : (depth < minDepth ? depth : minDepth);
    maxDepth = group == 0 ? depth : (depth > maxDepth ? depth : maxDepth);
    inRange[group] = (depth >= nearPlane) & (depth <= farPlane);
    px[group] = job.orthographic != 0 ? ex : ex / depth;
    py[group] = job.orthographic != 0 ? ey : ey / depth;
  }
  for (int32_t i = 0; i < 8; ++i) {
    if (inRange[i / 4][i % 4] != 0) clip.Append(float2{px[i / 4][i % 4], py[i / 4][i % 4]});
  }
  bounds.finite = (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
  bounds.size = size[0];
  bounds.minDepth = minDepth[0];
  bounds.maxDepth = maxDepth[0];
  for (int32_t lane = 1; lane < 4; ++lane) {
    bounds.size = size[lane] > bounds.size ? size[lane] : bounds.size;
    bounds.minDepth = minDepth[lane] < bounds.minDepth ? minDepth[lane] : bounds.minDepth;
    bounds.maxDepth = maxDepth[lane] > bounds.maxDepth ? maxDepth[lane] : bounds.maxDepth;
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

// A box with at least two extents of 0, or so small against the largest (below 2^-12 of it):
// a segment or a point. Where such a box crosses a depth plane, its crossings are a few points
// that should lie on one line through the far end's image, and each of them is divided by a
// depth that rounding has made uncertain in its last bits near the plane; the line through
// them can turn by a cell or more, and no other point of the box is there to cover for it.
bool IsSegment(float3 extents) {
  const float x = std::fabs(extents.x), y = std::fabs(extents.y), z = std::fabs(extents.z);
  const float threshold = MaxNumber(x, MaxNumber(y, z)) * 0x1p-12f;
  return static_cast<int32_t>(x <= threshold) + static_cast<int32_t>(y <= threshold) +
             static_cast<int32_t>(z <= threshold) >=
         2;
}

// Which corners lie in front of the near and of the far plane, as the lanes find them.
CornersInFront SidesOfPlanes(const FootprintJob& job, const float3* corners) {
  CornersInFront inFront{0, 0};
  for (int32_t i = 0; i < 8; ++i) {
    inFront.near |= static_cast<uint32_t>(corners[i].z < job.nearPlane) << i;
    inFront.far |= static_cast<uint32_t>(corners[i].z < job.farPlane) << i;
  }
  return inFront;
}

bool CutByAPlane(CornersInFront inFront) {
  const auto oneSide = [](uint32_t bits) { return bits == 0 || bits == 0xffu; };
  return !(oneSide(inFront.near) && oneSide(inFront.far));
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

// AppendPlaneCrossings with the sides of the planes on which the corners lie known from the
// lanes: an edge is cut by a plane when exactly one of its ends is in front of it. When all
// eight corners lie on one side of each plane, no edge is cut, which is most boxes. The edges
// that are cut are crossed by the scalar step, in the scalar order.
void AppendPlaneCrossingsInLanes(const FootprintJob& job, const float3* corners,
                                 CornersInFront inFront, ClipPointList& clip) {
  if (!CutByAPlane(inFront)) return;
  for (const auto& group : kBoxEdgeGroups) {
    const float3 a = corners[group[0]];
    for (int32_t neighbour = 1; neighbour < 4; ++neighbour) {
      const float3 n = corners[group[neighbour]];
      const uint32_t edge = (1u << group[0]) | (1u << group[neighbour]);
      const uint32_t near = inFront.near & edge, far = inFront.far & edge;
      if (near != 0 && near != edge) AppendPlaneCrossing(job, a, n, job.nearPlane, clip);
      if (far != 0 && far != edge) AppendPlaneCrossing(job, a, n, job.farPlane, clip);
    }
  }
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
  if (RunLaneKernel(FOOTPRINT_LANE_KERNEL(ScanOutlineLines), job, hull, hullCount)) return;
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
  bool wide;
  CornersInFront inFront;
  if (gInstructionSet == InstructionSet::kScalar) {
    PlaceCorners(job, box, rotation, corners);
    AppendCornersInRange(job, corners, clip);
    AppendPlaneCrossings(job, corners, clip);
    wide = NeedsWideOutline(job, corners);
    inFront = SidesOfPlanes(job, corners);
  } else {
    CornerBounds bounds;
    PlaceCornersInLanes(job, box, rotation, corners, clip, bounds, inFront);
    AppendPlaneCrossingsInLanes(job, corners, inFront, clip);
    wide = NeedsWideOutline(job, bounds);
  }
  // A segment cut by a depth plane takes the double-precision outline as well, where its
  // crossing lies on the plane exactly.
  wide = wide || (IsSegment(box.extents) && CutByAPlane(inFront));

  ArrayDescriptor hullArray = AllocateTempOrAbort(clip.count, sizeof(float2), held, 2);
  if (wide) {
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
