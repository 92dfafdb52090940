// Conservative bounds of what an item can cover, from the ball it lies within: the rectangle of
// tiles the ball's image can reach within a range of depths. Before a run they bound how many
// entries the lists can hold; beside a run they are what renderers bin by when they have no
// row spans (bench/lists_bench compares the two).
#pragma once

#include <cstdint>

#include "footprint/runtime.h"

namespace footprint::tools {

// A ball in view space, depth along -z; absent for a light of a kind the job skips.
struct ViewBall {
  double x = 0, y = 0, depth = 0, radius = 0;
  bool present = false;
};

// A sphere light as itself; a cone as the smallest ball around its spherical sector (up to a
// half angle of 45 degrees the ball through the apex and the base circle, beyond it the ball on
// the base circle, past 90 degrees the light's own ball); a box as the ball through its
// corners. In double precision.
ViewBall BallOf(const float4x4& worldToView, const runtime::Light& light);
ViewBall BallOf(const float4x4& worldToView, const runtime::Box& box);

// Inclusive tile columns x0..x1 and rows y0..y1 within the grid; empty when x0 > x1 or y0 > y1.
struct TileRect {
  int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;

  int64_t Area() const { return x0 > x1 || y0 > y1 ? 0 : int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

// The tiles the ball's image can reach between depths near and far, as tight as a rectangle of
// a ball gets: along x and along y separately, in the plane of that axis and depth the ball is a
// disk, and the extremes of (lateral / depth) over the disk cut by the two depth planes lie at
// the points where lines from the eye touch the disk (if those lie between the planes) or at the
// ends of the chords the planes cut; under an orthographic camera they are the disk's own
// lateral extremes. Widened by a millionth of a tile before the tiles are taken, so that
// rounding cannot make it miss one.
TileRect BallTiles(const runtime::GridMapping& grid, runtime::Projection projection,
                   const ViewBall& ball, double near, double far);

// The tiles an item can reach between depths near and far, tighter than its ball's where the
// item is far from round: a sphere light by its ball; a cone of half angle below 90 degrees by
// the solid around its sector (apex, the disk where its side meets the sphere and the disk that
// caps the sphere, each circumscribed by an octagon); a wider cone by its ball; a box by its
// corners. The solid's corners and the points where its corners' joins cross the two depth
// planes bound what of it lies between them; their extremes of (lateral / depth), or of lateral
// under an orthographic camera, give the tiles as BallTiles does. A light the job skips reaches
// none.
TileRect ItemTiles(const runtime::GridMapping& grid, runtime::Projection projection,
                   const float4x4& worldToView, const runtime::Light& light, double near,
                   double far);
TileRect ItemTiles(const runtime::GridMapping& grid, runtime::Projection projection,
                   const float4x4& worldToView, const runtime::Box& box, double near, double far);

}  // namespace footprint::tools
