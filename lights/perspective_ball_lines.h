// The ball's row-line pass of the perspective light routine, several row lines at a time.
#pragma once

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "lights/perspective_cone_outline.h"

namespace footprint {

// ScanRowLines with the ball's crossing step for every line from rowMin to rowMax + 1: the
// tangent crossings of the plane through the eye and the row line, and the crossings with the
// near and far section circles, for a cone only where they pass the angle test. The same bits
// as the scalar step in footprint_perspective_light.cpp, which the tests hold each set to.
FOOTPRINT_DECLARE_LANE_KERNEL(void ScanPerspectiveBallLines(FootprintJob& job,
                                                            const PerspectiveLight& light,
                                                            bool isCone))

}  // namespace footprint
