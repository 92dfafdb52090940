// The cone light's own outline under an orthographic projection: its base circle, the sections
// of its lateral surface by the near and far planes, and its two silhouette edges. The apex and
// the spherical cap are the ball's points that pass the angle test and are marked by
// FootprintOrthographicLight itself.
//
//   OrthographicLight --MarkOrthographicConeOutline--> OrthographicConeFrame + single points
//   OrthographicConeFrame + row line y --MarkOrthographicConeLine--> crossings (MarkColumn)
//
// Points are in depth coordinates: a view-space (x, y, z) is written (x, y, -z). Nothing is
// divided by depth: a point's view-space x and y are its view-plane point. The names are those of
// the perspective outline, so that a reader who knows one can read the other.
#pragma once

#include "footprint/footprint.h"
#include "lights/orthographic_light.h"

namespace footprint {

// The cone's outline, built once per light by MarkOrthographicConeOutline.
struct OrthographicConeFrame {
  float3 baseCentre;    // c + a (range cos h)
  float baseRadius;     // range x sin h
  float3 baseU, baseV;  // unit axes of the base plane, V = a x U
  float zMin, zMax;     // depth span of the apex and the base circle
  bool nearStraddled;   // the near plane lies within the cone's depth span
  bool farStraddled;    // likewise the far plane
  float tolerance;      // (|c| + range) x 0.00001, scale of the lateral acceptance slack
  float3 edge1, edge2;  // silhouette edges from the apex to the base circle, or zero
};

// Builds the frame and marks the base circle's extremes in x and y, its chords on the near and
// far planes and the extremes of the lateral sections on straddled planes.
void MarkOrthographicConeOutline(FootprintJob& job, const OrthographicLight& light,
                                 OrthographicConeFrame& cone);

// The crossing step of the cone's row-line pass: widens lineSpan with the columns where the row
// line at view-plane y (dy above the apex) meets the base circle, the silhouette edges and the
// lateral sections on the straddled planes.
void MarkOrthographicConeLine(const FootprintJob& job, const OrthographicLight& light,
                              const OrthographicConeFrame& cone, float y, float dy,
                              RowSpan& lineSpan);

}  // namespace footprint
