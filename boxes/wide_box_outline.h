// The outline of a box too large for single-precision clipping.
//
// A box's corners are placed and its edges clipped in single precision, so every outline point
// carries an error of a few units in the last place of the box's largest coordinate. Divided
// by the depth of the point (the near plane, for a crossing) and measured in cells, that is
// nothing for ordinary boxes, but engines mark unbounded volumes with boxes of half size 1e6 to
// 1e9, and for those the crossings of the near plane come out anywhere, even behind the eye:
// a box around the eye lost all of its cells. Such a box is recognised by its size against
// the depth of its nearest point and the size of a cell; only for it is the outline computed
// again in double precision and cut down to a window around the grid, so that the float
// outline handed to the marking holds only moderate values. Every other box keeps its spans to
// the bit.
#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

// Room for the outline of a wide box: 32 clip points and two crossings of each of the four sides
// of the window.
inline constexpr int32_t kWideOutlineCapacity = 40;

// Whether the single-precision outline of the box whose view-space corners (x, y, depth) are
// `corners` may stray from the exact one by a noticeable part of a cell: its largest coordinate
// exceeds 2^16 cells' widths, measured at the depth of its nearest point in the depth range
// under a perspective projection. Non-finite corners keep the single-precision outline.
bool NeedsWideOutline(const FootprintJob& job, const float3* corners);

// What that decision reads of the corners: the largest magnitude of their coordinates, their
// least and greatest depth, and whether every coordinate is finite (when one is not, the other
// three are not read).
struct CornerBounds {
  float size, minDepth, maxDepth;
  bool finite;
};
bool NeedsWideOutline(const FootprintJob& job, const CornerBounds& bounds);

// The outline of the box (centre, half sizes, the rotation (q, w) as the host gave it) under
// the current view: corners, clipping by the near and far planes, projection and convex hull,
// all in double precision; then clamped into a window three times the grid's size around it
// (each point beyond a side moved onto it, crossings of the sides inserted), rounded to float
// and written to `outline`. Returns the number of points, 0 when nothing of the box lies in the
// depth range.
int32_t WideOutline(const FootprintJob& job, float3 centre, float3 extents, float3 q, float w,
                    float2* outline);

}  // namespace footprint
