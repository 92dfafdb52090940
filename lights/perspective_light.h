// A light under a perspective projection, in the steps FootprintPerspectiveLight takes and
// orthographic_light.h names the same way: read the light, mark the single points of its
// outline, scan the cone lines (a cone's own crossings), scan the ball lines. Each scan runs the
// lane kernel of the chosen instruction set (gInstructionSet) or, under kScalar, the scalar
// crossing step line by line, the reference the kernels reproduce.
#pragma once

#include "footprint/footprint.h"

namespace footprint {

// What FootprintPerspectiveLight derives once per light and its steps, the cone's among them, read.
struct PerspectiveLight {
  float3 p;            // centre (apex) in view space
  float d;             // its depth, -p.z
  float3 c;            // (p.x, p.y, d): the centre in depth coordinates
  float3 u;            // unit axis in view space
  float3 a;            // unit axis in depth coordinates, (u.x, u.y, -u.z)
  float range;         // radius of the ball
  float halfAngle;     // h, radians
  float cosHalfAngle;  // cos h
  float rangeSquared;  // range x range
};

struct PerspectiveConeFrame;  // perspective_cone_outline.h

// The light in view space as the routine reads it from its record. isCone is set for a cone
// (kind 0) whose angle leaves part of the ball unlit; a sphere, and a cone marked as its whole
// ball, get no axis and no angle.
PerspectiveLight ReadPerspectiveLight(const FootprintJob& job, const LightRecord& record,
                                      bool& isCone);

// The cone's own row-line pass and the ball's, over rowMin to rowMax + 1.
void ScanPerspectiveConeLines(FootprintJob& job, const PerspectiveLight& light,
                              const PerspectiveConeFrame& cone);
void ScanPerspectiveBallLines(FootprintJob& job, const PerspectiveLight& light, bool isCone);

}  // namespace footprint
