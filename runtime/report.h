// A run's report, gathered from its workers once they are all done.
#pragma once

#include <memory>
#include <vector>

#include "footprint/runtime.h"
#include "runtime/worker.h"

namespace footprint::runtime {

// Fills the report's allocator counts, calls, worker records and status from the workers of a
// finished run. Everything is gathered in worker order, so it does not depend on which worker
// finished first.
void GatherReport(const std::vector<std::unique_ptr<WorkerContext>>& workers, RunReport& report);

}  // namespace footprint::runtime
