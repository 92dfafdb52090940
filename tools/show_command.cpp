// footprint show SCENE.json --item K: one item's block printed and drawn in the terminal.
#include <cstdio>
#include <memory>

#include "tools/command.h"
#include "tools/output/span_output.h"
#include "tools/output/terminal_grid.h"

namespace footprint::tools {

// Registers the options and returns the handler that does the work. The parser fills the fields of
// State through references, so the handler reads them when it runs, not while the command is being
// set up.
Subcommand AddShowCommand(CLI::App& app) {
  struct State {
    Options options;
    std::string scenePath;
    int32_t item = 0;
    int32_t view = 0;
  };
  // Shared because the option bindings and the handler outlive this function. The handler's copy
  // of the pointer keeps State alive, and with it the raw options pointer returned beside it.
  auto state = std::make_shared<State>();

  CLI::App* show = app.add_subcommand("show", "print one item's block and a drawing of the grid");
  show->add_option("scene", state->scenePath, "scene file (JSON), or - for standard input")
      ->required()
      ->check(NonEmpty("a file name, or - for standard input"));
  show->add_option("--item", state->item, "item number: lights first, then boxes")
      ->transform(Decimal())
      ->required();
  show->add_option("--view", state->view, "view number (0 or 1)")
      ->transform(Decimal())
      ->default_val(0);
  AddCommonOptions(show, state->options);

  return {
      show,
      [state](Progress& progress) {
        const Options& options = state->options;
        const int32_t item = state->item;
        const int32_t view = state->view;
        MemoryLimit(options);
        SceneLabels labels;
        const runtime::ValidScene valid = ReadScene(state->scenePath, &labels, options, progress);
        const runtime::Scene& scene = valid.scene();
        // Lights take the first numbers and boxes follow: 3 lights and 2 boxes make items 0 to 4.
        const int32_t items = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
        const int32_t views = static_cast<int32_t>(scene.camera.views.size());
        // The range depends on the scene, so this check has to wait until the file is read, but it
        // comes before the job runs.
        if (item < 0 || item >= items) {
          throw Failure{kBadInput, "--item " + std::to_string(item) + ": the scene has " +
                                       std::to_string(items) + " item" + (items == 1 ? "" : "s") +
                                       ", numbered 0 to " + std::to_string(items - 1) +
                                       " (lights first, then boxes)"};
        }
        if (view < 0 || view >= views) {
          throw Failure{kBadInput, "--view " + std::to_string(view) + ": the scene has " +
                                       std::to_string(views) + " view" + (views == 1 ? "" : "s")};
        }
        // The estimate is checked before the run allocates its results. The labels are added
        // because their names also go into the table.
        MemoryEstimate estimate = EstimateMemory(scene, {});
        estimate.records += LabelBytes(labels);
        CheckMemory(estimate, options);
        runtime::SceneResult result = LoadAndRun(options, valid, progress);
        // The result is moved from here and must not be used afterwards; the scene is still needed
        // for the drawing.
        const SpanTable table = MakeSpanTable(scene, std::move(result), ItemNames(labels, scene));
        progress.Finish();
        std::fputs(DescribeBlock(scene, table, view, item).c_str(), stdout);
        return kOk;
      },
      &state->options};
}

}  // namespace footprint::tools
