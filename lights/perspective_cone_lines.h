// The perspective cone's own row-line pass, several row lines at a time.
#pragma once

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "lights/perspective_cone_outline.h"

namespace footprint {

// ScanRowLines with MarkPerspectiveConeLine (perspective_cone_outline.cpp) as the crossing step
// for every line from rowMin to rowMax + 1: the silhouette edges, the base circle and the lateral
// sections on the straddled planes. The same bits as the scalar step, which the tests hold each
// set to.
FOOTPRINT_DECLARE_LANE_KERNEL(void ScanPerspectiveConeLines(FootprintJob& job,
                                                            const PerspectiveLight& light,
                                                            const PerspectiveConeFrame& cone))

}  // namespace footprint
