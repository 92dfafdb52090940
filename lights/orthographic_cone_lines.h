// The orthographic cone's own row-line pass, several row lines at a time.
#pragma once

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "lights/orthographic_cone_outline.h"

namespace footprint {

// ScanRowLines with MarkOrthographicConeLine (orthographic_cone_outline.cpp) as the crossing
// step for every line from rowMin to rowMax + 1: the base circle, the silhouette edges and the
// lateral sections on the straddled planes. The same bits as the scalar step, which the tests
// hold each set to.
FOOTPRINT_DECLARE_LANE_KERNEL(void ScanOrthographicConeLines(FootprintJob& job,
                                                             const OrthographicLight& light,
                                                             const OrthographicConeFrame& cone))

}  // namespace footprint
