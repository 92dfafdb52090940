// A run's report, gathered from its workers once they are all done.
#pragma once

#include <span>

#include "footprint/runtime.h"
#include "runtime/worker.h"

namespace footprint::runtime {

// Fills the report's allocator counts, calls, worker records and status from what each worker's
// share of a finished run left (element w: worker w's). Everything is gathered in worker order,
// so it does not depend on which worker finished first.
void GatherReport(std::span<const ShareOutcome> shares, RunReport& report);

}  // namespace footprint::runtime
