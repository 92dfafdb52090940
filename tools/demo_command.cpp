// footprint demo: the built-in night street run to a picture, or written out as a scene file.
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/command.h"
#include "tools/run_scene.h"
#include "tools/scene/demo_scene.h"

namespace footprint::tools {

// Binds the demo's options to one State and returns the closure that main calls after parsing, so
// option values are read only when the closure runs, not here.
Subcommand AddDemoCommand(CLI::App& app) {
  struct State {
    Options options;
    std::string writeScene;
    bool orthographic = false;
    CLI::App* demo = nullptr;
  };
  // CLI11 keeps references to these fields and writes them during parsing, after this function has
  // returned. The closure's shared pointer keeps the State alive, and with it the Options address
  // handed back below.
  auto state = std::make_shared<State>();

  CLI::App* demo = app.add_subcommand(
      "demo", "run the built-in night-street scene (a stereo pair in perspective by default)");
  state->demo = demo;
  demo->add_flag("--orthographic", state->orthographic,
                 "look straight down on the street with an orthographic camera instead, its near "
                 "half in view 0 and its far half in view 1");
  AddCommonOptions(demo, state->options);
  // Must follow AddCommonOptions, since get_option throws for an option not yet added.
  demo->get_option("--threads")->description("worker threads of the runtime (default 2)");
  demo->add_option("--png", state->options.png, "picture file (default footprint-demo.png)")
      ->check(NonEmpty("a file name"));
  demo->add_option("--spans", state->options.spans, "write every span block to OUT.json or OUT.csv")
      ->check(NonEmpty("a file name"));
  demo->add_option("--write-scene", state->writeScene,
                   "write the demo scene as a scene file (.json) and stop (nothing is run)")
      ->check(NonEmpty("a file name"));

  return {demo,
          [state](Progress& progress) {
            // The test below counts uses of the option rather than comparing values: an explicit
            // --threads 1 equals the default in Options, yet must stay 1.
            Options& options = state->options;
            // The demo has two views: one thread per view unless told otherwise.
            if (state->demo->count("--threads") == 0) options.threads = 2;
            SceneLabels labels;
            const DemoCamera camera =
                state->orthographic ? DemoCamera::PlanView : DemoCamera::StereoPair;
            const runtime::ValidScene scene(MakeDemoScene(camera, &labels));
            // This branch returns before PrepareOutputs, so --png and --spans have no effect
            // together with --write-scene.
            if (!state->writeScene.empty()) {
              std::unique_ptr<OutputFile> file = ResolveOutput(state->writeScene);
              CheckExtension(*file, "--write-scene", {".json"});
              // The demo reads no scene file, hence the empty path; the library is the only input
              // left to protect.
              CheckNotAnInput(*file, "--write-scene", "", options);
              // Turns a write error into status 2; uncaught, it would reach main's general handler
              // and give status 1.
              try {
                file->Write(FormatScene(scene, labels));
                file->Commit();
              } catch (const std::runtime_error& e) {
                throw Failure{kBadInput, e.what()};
              }
              std::printf("demo scene written to %s\n", state->writeScene.c_str());
              return kOk;
            }
            // NonEmpty refuses an empty --png, so an empty name here means the option was not
            // given.
            if (options.png.empty()) options.png = "footprint-demo.png";
            Outputs outputs = PrepareOutputs(options, "");
            RunAndReport(scene, labels, outputs, options,
                         state->orthographic
                             ? "scene: built-in demo (night street, orthographic, from above)"
                             : "scene: built-in demo (night street, stereo pair)",
                         progress);
            return kOk;
          },
          &state->options};
}

}  // namespace footprint::tools
