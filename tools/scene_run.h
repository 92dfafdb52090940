// Where the command finds the job library, and the summary of a run.
#pragma once

#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "tools/coverage.h"
#include "tools/span_output.h"

namespace footprint::tools {

// Items by kind, grid, job indices, cells covered per view (MeasureCoverage of each view) and
// time per index (`seconds` for the whole job, as its report gives it).
std::string Summary(const runtime::Scene& scene, const SpanTable& table,
                    const std::vector<ViewCoverage>& coverage, double seconds, int threads);

}  // namespace footprint::tools
