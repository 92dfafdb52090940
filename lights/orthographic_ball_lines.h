// The section circles' row-line pass of the orthographic light routine, several row lines at a
// time.
#pragma once

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "lights/orthographic_cone_outline.h"

namespace footprint {

// A depth plane in which the ball may leave a section circle.
struct SectionPlane {
  float z;        // its depth
  float offset;   // its depth less the centre's
  float radius2;  // range^2 - offset^2, the square of the section circle's radius
  bool inUse;
};

// ScanRowLines with the crossings of every row line from rowMin to rowMax + 1 with the section
// circles of the planes in use (0 centre, 1 near, 2 far), for a cone only where they pass the
// angle test. The same bits as MarkBallLine in footprint_orthographic_light.cpp, which
// the tests hold each set to. A cone's own crossings take a pass of their own.
FOOTPRINT_DECLARE_LANE_KERNEL(void ScanOrthographicBallLines(
    FootprintJob& job, const OrthographicLight& light, bool isCone, const SectionPlane planes[3]))

}  // namespace footprint
