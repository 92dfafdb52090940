// The cone light's own outline under a perspective projection: its base circle, the sections of
// its lateral surface by the near and far planes, and its two silhouette edges. The apex and the
// spherical cap are the ball's points that pass the angle test and are marked by
// FootprintPerspectiveLight itself.
//
//   PerspectiveLight --MarkPerspectiveConeOutline--> PerspectiveConeFrame + single points
//   (MarkPoint) PerspectiveConeFrame + row line y --MarkPerspectiveConeLine--> crossings
//   (MarkColumn into lineSpan)
//
// Points are in depth coordinates: a view-space (x, y, z) is written (x, y, -z), with the eye
// at the origin; marking X means MarkPoint(X.x / X.z, X.y / X.z).
#pragma once

#include "footprint/footprint.h"
#include "lights/perspective_light.h"

namespace footprint {

// The cone's outline, built once per light by MarkPerspectiveConeOutline.
struct PerspectiveConeFrame {
  float baseDistance;   // l = range cos h, apex to base plane along the axis
  float baseRadius;     // sqrt(range^2 - l^2)
  float3 baseCentre;    // c + a l
  float3 baseU, baseV;  // unit axes of the base plane, V = a x U
  float sinHalfAngle;   // sin h
  float tolerance;      // (|c| + range) x 0.00001, scale of the lateral acceptance slack
  bool nearStraddled;   // the near plane lies within the cone's depth span
  bool farStraddled;    // likewise the far plane
  float3 eye;           // -c, the eye seen from the apex
  float3 edge1, edge2;  // silhouette edges from the apex to the base circle, or zero
};

// Builds the frame and marks the base circle's extremes seen from the eye, its chords on the
// near and far planes, the extremes of the lateral sections on straddled planes and the
// silhouette edges' crossings with the grid's bottom and top edges.
void MarkPerspectiveConeOutline(FootprintJob& job, const PerspectiveLight& light,
                                PerspectiveConeFrame& cone);

// The crossing step of the cone's own row-line pass: widens lineSpan with the columns where the
// plane through the eye and the row line at view-plane y meets the silhouette edges, the base
// circle and the lateral sections on the straddled planes.
void MarkPerspectiveConeLine(const FootprintJob& job, const PerspectiveLight& light,
                             const PerspectiveConeFrame& cone, float y, RowSpan& lineSpan);

}  // namespace footprint
