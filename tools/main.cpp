// footprint: runs scenes through the stand-in runtime and the job library, and shows the cells
// each light and box covers.
//
//   footprint run SCENE.json [--threads N] [--spans OUT.json|OUT.csv] [--png OUT.png]
//                 [--lists OUT.json] [--clusters N]
//   footprint demo [--orthographic] [--png OUT.png] [--threads N (default 2)] [--spans OUT]
//                  [--write-scene FILE]
//   footprint show SCENE.json --item K [--view V]
//
// Exit status: 0 success; 1 the run failed (the library could not be loaded, raised an abort or
// broke a rule of the host); 2 bad input or usage (unreadable or invalid scene, bad option,
// output that cannot be written). Outputs appear whole or not at all.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "tools/canvas.h"
#include "tools/demo_scene.h"
#include "tools/input_error.h"
#include "tools/list_output.h"
#include "tools/output_file.h"
#include "tools/picture.h"
#include "tools/scene_json.h"
#include "tools/scene_run.h"
#include "tools/slice_picture.h"
#include "tools/span_output.h"
#include "tools/terminal_grid.h"

namespace footprint::tools {
namespace {

constexpr int kOk = 0;
constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

// A failure with the exit status it calls for.
struct Failure {
  int status;
  std::string message;
};

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Options {
  std::string library;
  int threads = 1;
  std::string spans;
  std::string png;
  std::string lists;
  int clusters = 0;  // depth slices asked for with --clusters; 0: not asked for
};

void CheckSpansPath(const std::string& path) {
  if (!path.empty() && !EndsWith(path, ".json") && !EndsWith(path, ".csv")) {
    throw Failure{kBadInput, "--spans " + path + ": expected a file name ending in .json or .csv"};
  }
}

void CheckListsPath(const std::string& path) {
  if (!path.empty() && !EndsWith(path, ".json")) {
    throw Failure{kBadInput, "--lists " + path + ": expected a file name ending in .json"};
  }
}

// A refused run is bad input (status 2); any other failure is a failed run (status 1).
// `refused` names what was refused ("the scene"), `run` the run that failed ("the run").
void CheckReport(const runtime::RunReport& report, const std::string& refused,
                 const std::string& run) {
  if (report.status == runtime::RunStatus::Refused) {
    throw Failure{kBadInput, "the runtime refused " + refused + ": " + report.message};
  }
  if (!report.ok()) {
    std::string message = run + " failed (" + runtime::ToString(report.status) + ")";
    if (!report.abortType.empty()) message += ": " + report.abortType;
    if (!report.message.empty()) message += ": " + report.message;
    throw Failure{kRunFailed, message};
  }
}

// Loads the library and runs the scene; a failed run is a Failure with status 1.
TimedRun LoadAndRun(const Options& options, const runtime::Scene& scene,
                    std::unique_ptr<runtime::Runtime>* keep = nullptr) {
  std::unique_ptr<runtime::Runtime> rt;
  const std::string library = options.library.empty() ? DefaultLibraryPath() : options.library;
  try {
    runtime::RuntimeOptions ro;
    ro.threads = options.threads;
    rt = std::make_unique<runtime::Runtime>(library, ro);
  } catch (const std::exception& e) {
    throw Failure{kRunFailed, "cannot load the job library " + library + ": " + e.what()};
  }
  TimedRun run = RunScene(*rt, scene);
  CheckReport(run.result.report, "the scene", "the run");
  if (keep != nullptr) *keep = std::move(rt);
  return run;
}

// The scene once per depth slice (one slice from near to far unless --clusters), as lists.
runtime::ClusterResult RunLists(runtime::Runtime& rt, const runtime::Scene& scene,
                                const Options& options) {
  runtime::ClusterOptions co;
  co.slices = options.clusters > 0 ? options.clusters : 1;
  runtime::ClusterResult clusters = runtime::RunClusters(rt, scene, co);
  CheckReport(clusters.report, "the depth slices",
              "the run of depth slice " + std::to_string(clusters.failedSlice));
  return clusters;
}

// Writes every requested output to its temporary file, then renames them all: either every
// output appears or none does.
void WriteOutputs(const runtime::Scene& scene, const SpanTable& table,
                  const runtime::ClusterResult* clusters, const Options& options) {
  std::vector<std::unique_ptr<OutputFile>> files;
  try {
    if (!options.spans.empty()) {
      files.push_back(std::make_unique<OutputFile>(options.spans));
      files.back()->Write(EndsWith(options.spans, ".csv") ? FormatSpansCsv(table)
                                                          : FormatSpansJson(table));
    }
    if (!options.png.empty()) {
      files.push_back(std::make_unique<OutputFile>(options.png));
      Canvas picture = DrawPicture(scene, table);
      if (clusters != nullptr && options.clusters > 0) {
        picture = AppendSlicePanels(picture, *clusters);
      }
      files.back()->Write(EncodePng(picture));
    }
    if (!options.lists.empty()) {
      files.push_back(std::make_unique<OutputFile>(options.lists));
      files.back()->Write(FormatListsJson(*clusters));
    }
    for (auto& f : files) f->Commit();
  } catch (const std::runtime_error& e) {
    throw Failure{kBadInput, e.what()};
  }
}

void RunAndReport(const runtime::Scene& scene, const Options& options, const std::string& title) {
  std::unique_ptr<runtime::Runtime> rt;
  const TimedRun run = LoadAndRun(options, scene, &rt);
  const SpanTable table = MakeSpanTable(scene, run.result);
  std::optional<runtime::ClusterResult> clusters;
  if (!options.lists.empty() || options.clusters > 0) clusters = RunLists(*rt, scene, options);
  WriteOutputs(scene, table, clusters ? &*clusters : nullptr, options);
  std::printf("%s\n%s", title.c_str(), Summary(scene, table, run, options.threads).c_str());
  if (clusters) std::fputs(ListsSummary(*clusters).c_str(), stdout);
  if (!options.spans.empty()) std::printf("spans written to %s\n", options.spans.c_str());
  if (!options.lists.empty()) std::printf("lists written to %s\n", options.lists.c_str());
  if (!options.png.empty()) std::printf("picture written to %s\n", options.png.c_str());
}

runtime::Scene ReadScene(const std::string& path) {
  try {
    return ReadSceneFile(path);
  } catch (const InputError& e) {
    throw Failure{kBadInput, e.what()};
  }
}

void AddCommon(CLI::App* command, Options& options) {
  command->add_option("--threads", options.threads, "worker threads of the runtime")
      ->check(CLI::Range(1, 256));
  command->add_option("--library", options.library,
                      "the job library (default: ../lib/libfootprint.so beside this program)");
}

int Main(int argc, char** argv) {
  CLI::App app{
      "footprint: runs scenes of lights and boxes through the job library and shows the grid "
      "cells each one covers.\nExit status: 0 success, 1 the run failed, 2 bad input or usage."};
  app.require_subcommand(1);

  Options options;
  std::string scenePath;
  std::string writeScene;
  bool orthographic = false;
  int32_t item = 0;
  int32_t view = 0;

  CLI::App* run = app.add_subcommand("run", "run a scene file and write its span blocks");
  run->add_option("scene", scenePath, "scene file (JSON, see docs/scene-format.md)")->required();
  AddCommon(run, options);
  run->add_option("--spans", options.spans, "write every span block to OUT.json or OUT.csv");
  run->add_option("--png", options.png, "write a picture of the coverage to OUT.png");
  run->add_option("--lists", options.lists,
                  "write the item list of every tile to OUT.json (per depth slice with "
                  "--clusters)");
  run->add_option("--clusters", options.clusters,
                  "cut the depth range into N slices spaced exponentially from near to far: "
                  "lists per (tile, slice), and a panel per slice in the picture")
      ->check(CLI::Range(1, 1024));

  CLI::App* demo = app.add_subcommand(
      "demo", "run the built-in night-street scene (a stereo pair in perspective by default)");
  demo->add_flag("--orthographic", orthographic,
                 "look straight down on the street with an orthographic camera instead, its near "
                 "half in view 0 and its far half in view 1");
  AddCommon(demo, options);
  demo->get_option("--threads")->description("worker threads of the runtime (default 2)");
  demo->add_option("--png", options.png, "picture file")->default_val("footprint-demo.png");
  demo->add_option("--spans", options.spans, "write every span block to OUT.json or OUT.csv");
  demo->add_option("--write-scene", writeScene,
                   "write the demo scene as a scene file and stop (nothing is run)");

  CLI::App* show = app.add_subcommand("show", "print one item's block and a drawing of the grid");
  show->add_option("scene", scenePath, "scene file (JSON)")->required();
  show->add_option("--item", item, "item number: lights first, then boxes")->required();
  show->add_option("--view", view, "view number (0 or 1)")->default_val(0);
  AddCommon(show, options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kOk : kBadInput;
  }

  try {
    if (run->parsed()) {
      CheckSpansPath(options.spans);
      CheckListsPath(options.lists);
      const runtime::Scene scene = ReadScene(scenePath);
      RunAndReport(scene, options, "scene: " + scenePath);
    } else if (demo->parsed()) {
      // The demo has two views: one thread per view unless told otherwise.
      if (demo->count("--threads") == 0) options.threads = 2;
      SceneLabels labels;
      const DemoCamera camera = orthographic ? DemoCamera::PlanView : DemoCamera::StereoPair;
      const runtime::Scene scene = MakeDemoScene(camera, &labels);
      if (!writeScene.empty()) {
        try {
          OutputFile file(writeScene);
          file.Write(FormatScene(scene, labels));
          file.Commit();
        } catch (const std::runtime_error& e) {
          throw Failure{kBadInput, e.what()};
        }
        std::printf("demo scene written to %s\n", writeScene.c_str());
        return kOk;
      }
      CheckSpansPath(options.spans);
      RunAndReport(scene, options,
                   orthographic ? "scene: built-in demo (night street, orthographic, from above)"
                                : "scene: built-in demo (night street, stereo pair)");
    } else if (show->parsed()) {
      const runtime::Scene scene = ReadScene(scenePath);
      const int32_t items = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
      const int32_t views = static_cast<int32_t>(scene.camera.views.size());
      if (item < 0 || item >= items) {
        throw Failure{kBadInput, "--item " + std::to_string(item) + ": the scene has " +
                                     std::to_string(items) + " items, numbered 0 to " +
                                     std::to_string(items - 1) + " (lights first, then boxes)"};
      }
      if (view < 0 || view >= views) {
        throw Failure{kBadInput, "--view " + std::to_string(view) + ": the scene has " +
                                     std::to_string(views) + " view" + (views == 1 ? "" : "s")};
      }
      const TimedRun result = LoadAndRun(options, scene);
      std::fputs(DescribeBlock(scene, MakeSpanTable(scene, result.result), view, item).c_str(),
                 stdout);
    }
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "footprint: error: %s\n", f.message.c_str());
    return f.status;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "footprint: error: %s\n", e.what());
    return kRunFailed;
  }
  return kOk;
}

}  // namespace
}  // namespace footprint::tools

int main(int argc, char** argv) {
  return footprint::tools::Main(argc, argv);
}
