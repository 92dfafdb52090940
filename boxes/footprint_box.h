// The box routine the driver dispatches to. It takes the record of the current index (viewIndex,
// spanBase and the reset row range already set) and the item number, from lights.length on, and
// writes only rowMin, rowMax and the index's span block.
#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

void FootprintBox(FootprintJob& job, int32_t item);

}  // namespace footprint
