#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

// Takes index ranges from the host until none is left; for each index sets the scratch fields,
// resets the index's span block to empty and hands the item to its footprint routine.
void RunJobRanges(FootprintJob& job, void* ranges, int32_t workerIndex);

}  // namespace footprint
