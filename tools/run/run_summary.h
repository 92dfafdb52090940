// The summary a run prints: its items, grid, job indices, covered cells and time per index.
#pragma once

#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "tools/run/coverage.h"

namespace footprint::tools {

// Items by kind, grid, job indices, cells covered per view (MeasureCoverage of each view) and
// time per index (`seconds` for the whole job, as its report gives it), for a run whose blocks
// lie as `layout` says.
std::string Summary(const runtime::Scene& scene, const runtime::SpanLayout& layout,
                    const std::vector<ViewCoverage>& coverage, double seconds, int threads);

}  // namespace footprint::tools
