// The projected points of a clipped box and the walk around their convex outline.
//
// The points are appended in a fixed order (corners in the depth range, then edge crossings of
// the near and far planes) and the outline is walked by gift wrapping from the leftmost point.
// Both are kept apart from the box routine so that the walk's tie rules can be exercised on
// plain point sets.
#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

// Points appended to caller-owned storage, tracking the start of the walk: the first appended
// point with the least x. A later point with an equal x does not replace it, and a NaN x never
// does (the comparison is false), unless it is the first point.
// The start's x is kept beside its index, with the same bits as points[startIndex].x, so that a
// test does not wait on the load of the point that the previous test chose.
struct ClipPointList {
  float2* points;
  int32_t count = 0;
  int32_t startIndex = 0;
  float startX = 0.0f;

  void Append(float2 p) {
    points[count] = p;
    if (count == 0 || startX > p.x) {
      startIndex = count;
      startX = p.x;
    }
    ++count;
  }
};

// Walks the convex outline of points[0 .. count - 1] (count >= 1) from `start`, clockwise when x
// grows to the right and y upward, storing the vertices in `hull` in walk order and calling
// `reach(p)` for each as the walk reaches it, before it is stored. Returns the vertex count,
// which never exceeds `count`.
//
// Each step scans every point once and keeps the candidate that leaves no point strictly to its
// left, seen from the current point; among points exactly on that line it prefers the farthest.
// The cross product decides with no tolerance: c > 0 takes the point, c == 0 takes it only when
// strictly longer, and c < 0 or a NaN c (a NaN coordinate anywhere in J or K) keeps the
// candidate, so a NaN point is reached only as the first candidate of a scan.
template <typename Reach>
int32_t WalkOutline(const float2* points, int32_t count, int32_t start, float2* hull,
                    Reach&& reach) {
  int32_t current = start;
  int32_t l = 0;
  for (;;) {
    const float2 p = points[current];
    reach(p);
    hull[l] = p;

    int32_t candidate = 0;
    float2 j{points[0].x - p.x, points[0].y - p.y};
    for (int32_t m = 0; m < count; ++m) {
      const float2 k{points[m].x - p.x, points[m].y - p.y};
      // The scan must leave the current point, so the current point as candidate is replaced
      // by the next one without a test.
      if (candidate == current) {
        candidate = m;
        j = k;
        continue;
      }
      const float c = (j.x * k.y) - (j.y * k.x);
      if (c > 0.0f || (c == 0.0f && ((k.x * k.x) + (k.y * k.y)) > ((j.x * j.x) + (j.y * j.y)))) {
        candidate = m;
        j = k;
      }
    }

    // Back at the start the outline is closed. Points stacked on a vertical line can make the
    // walk run back and forth without returning there, so it also stops once it has stored
    // as many vertices as there are points.
    if (candidate == start || l + 1 >= count) break;
    current = candidate;
    ++l;
  }
  return l + 1;
}

}  // namespace footprint
