// A scene run to its outputs, as run and demo do it: check the outputs' names, estimate the
// memory, run the job, count the covered cells, run the depth slices, draw the picture, write
// every output to a temporary file, and only then rename them all into place and print the
// summary. Anything that fails on the way leaves no file behind.
#pragma once

#include <memory>
#include <string>

#include "footprint/runtime.h"
#include "tools/command.h"
#include "tools/output/output_file.h"
#include "tools/run/progress.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

// The outputs of a run, resolved before anything else happens so that a name that cannot be
// written is refused before minutes of work.
struct Outputs {
  std::unique_ptr<OutputFile> spans;
  bool spansCsv = false;
  std::unique_ptr<OutputFile> picture;
  std::unique_ptr<OutputFile> lists;
};

// Resolves and checks the outputs the options name (--spans, --png, --lists): none may be
// another's file or an input (the scene at `scenePath`, "" for none; the library).
Outputs PrepareOutputs(const Options& options, const std::string& scenePath);

// Runs the scene and writes the outputs; prints `title` and the run's summary.
void RunAndReport(const runtime::ValidScene& scene, const SceneLabels& labels, Outputs& outputs,
                  const Options& options, const std::string& title, Progress& progress);

}  // namespace footprint::tools
