// A check of the walked outline of a box's projected points, and the outline that replaces it
// when the walk went wrong.
//
// The gift-wrapping walk decides every turn with a single-precision cross product and no
// tolerance. That is exact enough while the points are well apart, but a flat box (an extent of
// 0) crossing a depth plane yields pairs of crossings that should coincide and come out a unit
// in the last place apart, in directions that rounding alone decides; the walk can then turn
// back along such a pair and close the outline early, leaving real corners outside it. Such an
// outline is recognised afterwards: some point lies clearly to the left of one of its edges
// (outside it, the outline running clockwise). Only then is the outline rebuilt, from the same
// points, by a method that does not depend on the order of near-equal turns, so every box whose
// walk holds all its points keeps its outline to the bit.
#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

// Whether some finite point of points[0 .. count - 1] lies to the left of an edge of the
// clockwise outline hull[0 .. hullCount - 1] (the closing edge included) by more than rounding
// can explain: its cross product with the edge, in double precision, exceeds 1e-5 times the
// product of the two lengths.
bool OutlineLeavesPointOut(const float2* points, int32_t count, const float2* hull,
                           int32_t hullCount);

// The convex hull of the finite points of points[0 .. count - 1], clockwise when x grows to the
// right and y upward, from the point of least x (least y among equals), written to hull (room
// for count points). Turns are decided in double precision, where the cross product of
// differences of floats is all but exact; points on an edge are left out. Returns the number of
// vertices, 0 when no point is finite.
int32_t ConvexOutline(const float2* points, int32_t count, float2* hull);

}  // namespace footprint
