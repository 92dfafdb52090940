// footprint run SCENE.json: the scene run to the outputs asked for, and a summary printed.
#include <memory>

#include "tools/command.h"
#include "tools/run_scene.h"

namespace footprint::tools {

// Registers the options and returns the subcommand, the function that runs it and a pointer to its
// options. Parsing happens after this returns, so what the options write to must outlive the call.
Subcommand AddRunCommand(CLI::App& app) {
  struct State {
    Options options;
    std::string scenePath;
  };
  // CLI11 keeps references to these fields and fills them at parse time. The returned function
  // holds a share of the state, which also keeps the returned options pointer valid; a local State
  // would leave both dangling.
  auto state = std::make_shared<State>();
  Options& options = state->options;

  CLI::App* run = app.add_subcommand("run", "run a scene file and print a summary of the run");
  run->add_option("scene", state->scenePath,
                  "scene file (JSON, see docs/scene-format.md), or - for standard input")
      ->required()
      ->check(NonEmpty("a file name, or - for standard input"));
  AddCommonOptions(run, options);
  run->add_option("--spans", options.spans, "write every span block to OUT.json or OUT.csv")
      ->check(NonEmpty("a file name"));
  run->add_option("--png", options.png, "write a picture of the coverage to OUT.png")
      ->check(NonEmpty("a file name"));
  run->add_option("--lists", options.lists,
                  "write the item list of every tile to OUT.json (per depth slice with "
                  "--clusters)")
      ->check(NonEmpty("a file name"));
  run->add_option("--clusters", options.clusters,
                  "cut the depth range into N slices spaced exponentially from near to far: "
                  "lists per (tile, slice), and a panel per slice in the picture")
      ->transform(Decimal())
      ->check(CLI::Range(1, 1024));

  return {run,
          [state](Progress& progress) {
            // Output names are resolved before the scene is read, so a refused name costs no
            // reading or running.
            Outputs outputs = PrepareOutputs(state->options, state->scenePath);
            MemoryLimit(state->options);
            SceneLabels labels;
            const runtime::ValidScene scene =
                ReadScene(state->scenePath, &labels, state->options, progress);
            const std::string name =
                state->scenePath == "-" ? kStandardInputName : state->scenePath;
            RunAndReport(scene, labels, outputs, state->options, "scene: " + name, progress);
            // Reached only when nothing above threw; failures leave as exceptions.
            return kOk;
          },
          &state->options};
}

}  // namespace footprint::tools
