// Where one edge of a box's projected outline crosses a row line.
#pragma once

#include "footprint/footprint.h"

namespace footprint {

// The edge from p to q meets the row line at view-plane y at t = (y - p.y) / (q.y - p.y), and
// there x = p.x + (q.x - p.x) t. Returns false when t < 0 or t > 1. That test is written as "t
// outside [0, 1] skips", not "inside takes", so a NaN t (an edge lying on the line, 0 / 0) goes
// through with a NaN x, which MarkColumn drops: such an edge's ends are found by its neighbours.
// An edge parallel to the line but off it gives an infinite t and is skipped. The interpolation
// starts from p and adds the scaled difference; the blended form p.x (1 - t) + q.x t, or dividing
// last, lands an ulp away and can move a crossing across a column boundary.
inline bool EdgeCrossesRowLine(float2 p, float2 q, float y, float& x) {
  const float t = (y - p.y) / (q.y - p.y);
  if (t < 0.0f || t > 1.0f) return false;
  x = p.x + ((q.x - p.x) * t);
  return true;
}

}  // namespace footprint
