// The two light routines the driver dispatches to. Each takes the record of the current index
// (viewIndex, spanBase and the reset row range already set) and the item number, and writes only
// rowMin, rowMax and the index's span block.
#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

void FootprintPerspectiveLight(FootprintJob& job, int32_t item);
void FootprintOrthographicLight(FootprintJob& job, int32_t item);

}  // namespace footprint
