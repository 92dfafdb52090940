// The steps of FootprintPerspectiveLight that the benchmarks run on their own, to time the
// row-line passes apart from the rest of the routine.
#pragma once

#include "footprint/footprint.h"
#include "lights/perspective_cone_outline.h"

namespace footprint {

// The light in view space as the routine reads it from its record. isCone is set for a cone
// (kind 0) whose angle leaves part of the ball unlit; a sphere, and a cone marked as its whole
// ball, get no axis and no angle.
PerspectiveLight ReadPerspectiveLight(const FootprintJob& job, const LightRecord& record,
                                      bool& isCone);

// The cone's own row-line pass and the ball's, over rowMin to rowMax + 1: the lane kernels of
// the chosen instruction set (gInstructionSet), or the scalar steps line by line, the reference
// the kernels reproduce.
void ScanConeLines(FootprintJob& job, const PerspectiveLight& light,
                   const PerspectiveConeFrame& cone);
void ScanBallLines(FootprintJob& job, const PerspectiveLight& light, bool isCone);

}  // namespace footprint
