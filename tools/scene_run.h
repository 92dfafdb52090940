// Running a scene through the runtime and the job library, timed, and the summary of a run.
#pragma once

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tools/coverage.h"
#include "tools/span_output.h"

namespace footprint::tools {

struct TimedRun {
  runtime::SceneResult result;
  double seconds = 0.0;  // the job's run alone, without building the records
};

// Builds the scene's job (the scene must be valid) and runs it.
TimedRun RunScene(runtime::Runtime& runtime, const runtime::Scene& scene);

// Items by kind, grid, job indices, cells covered per view (MeasureCoverage of each view) and
// time per index (`seconds` for the whole job).
std::string Summary(const runtime::Scene& scene, const SpanTable& table,
                    const std::vector<ViewCoverage>& coverage, double seconds, int threads);

}  // namespace footprint::tools
