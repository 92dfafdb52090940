// The ball's row-line pass of the orthographic light routine (the crossings of its section
// circles), several row lines at a time.
#pragma once

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "lights/orthographic_light.h"

namespace footprint {

// ScanRowLines with the crossings of every row line from rowMin to rowMax + 1 with the section
// circles of the planes in use (0 centre, 1 near, 2 far), for a cone only where they pass the
// angle test. The same bits as MarkBallLine in footprint_orthographic_light.cpp, which
// the tests hold each set to. A cone's own crossings take a pass of their own.
FOOTPRINT_DECLARE_LANE_KERNEL(void ScanOrthographicBallLines(
    FootprintJob& job, const OrthographicLight& light, bool isCone, const SectionPlane planes[3]))

}  // namespace footprint
