// A light under a perspective projection, in the steps FootprintPerspectiveLight takes and
// orthographic_light.h names the same way: read the light, mark the single points of its
// outline, scan the cone lines (a cone's own crossings), scan the ball lines. Each scan runs the
// lane kernel of the chosen instruction set (gInstructionSet) or, under kScalar, the scalar
// crossing step line by line, the reference the kernels reproduce.
#pragma once

#include "footprint/footprint.h"
#include "lights/perspective_cone_outline.h"

namespace footprint {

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
