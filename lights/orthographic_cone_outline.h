// The outline that a cone light adds to its ball under an orthographic projection:
//
//   apex c --g1, g2 (silhouette edges)--> base circle (centre b, radius R, axes t1, t2)
//   near / far plane --chords of the base circle, sections of the lateral surface-->
//
// FootprintOrthographicLight marks the apex and the spherical cap itself; MarkOrthoConeOutline
// adds the single extreme points of these curves, and MarkOrthoConeLine their crossings with one
// row line. Everything is in depth coordinates (x, y, -z) and nothing is divided by depth: a
// point's view-space x and y are its view-plane point.
#pragma once

#include "footprint/footprint.h"

namespace footprint {

// The per-call quantities of an orthographic light, shared with its cone outline.
struct OrthoLight {
  float3 p;    // centre (apex) in view space
  float d;     // its depth, -p.z
  float3 c;    // (p.x, p.y, d)
  float3 a;    // unit axis in depth coordinates; NaN for a zero-length forward
  float cosH;  // cosine and sine of half the opening angle
  float sinH;
  float range;
  float o1;  // nearPlane + p.z: the near plane's depth less the apex's
  float o2;  // farPlane + p.z
};

struct OrthoConeFrame {
  float3 b;          // centre of the base circle
  float r;           // its radius, range x sin h
  float3 t1, t2;     // unit axes of the base plane
  float zMin, zMax;  // depth span of the apex and the base circle
  bool nearStraddled;
  bool farStraddled;
  float eps;      // scale of the slack of the lateral acceptance test
  float3 g1, g2;  // silhouette edges from the apex, or zero when the cone has none
};

void MarkOrthoConeOutline(FootprintJob& job, const OrthoLight& light, OrthoConeFrame& frame);

void MarkOrthoConeLine(const FootprintJob& job, const OrthoLight& light,
                       const OrthoConeFrame& frame, float y, float dy, RowSpan& lineSpan);

}  // namespace footprint
