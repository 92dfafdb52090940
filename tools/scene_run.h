// Where the command finds the job library, and the summary of a run.
#pragma once

#include <string>

#include "footprint/runtime.h"
#include "tools/span_output.h"

namespace footprint::tools {

// The job library beside the command: ../lib/libfootprint.so from the folder of the running
// executable (/proc/self/exe).
std::string DefaultLibraryPath();

// Items by kind, grid, job indices, cells covered per view and time per index.
// The time is the run's own, from its report.
std::string Summary(const runtime::Scene& scene, const SpanTable& table,
                    const runtime::SceneResult& result, int threads);

}  // namespace footprint::tools
