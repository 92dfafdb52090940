// The box's row-line pass, several row lines at a time.
#pragma once

#include <cstdint>

#include "core/instruction_set.h"
#include "footprint/footprint.h"

namespace footprint {

// ScanRowLines over rowMin to rowMax + 1 with every edge of the closed outline
// hull[0 .. hullCount - 1] crossed with every line as EdgeCrossesRowLine does
// (boxes/outline_crossing.h), which the tests hold each set to.
FOOTPRINT_DECLARE_LANE_KERNEL(void ScanOutlineLines(FootprintJob& job, const float2* hull,
                                                    int32_t hullCount))

}  // namespace footprint
