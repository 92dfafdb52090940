// footprint: runs scenes through the stand-in runtime and the job library, and shows the cells
// each light and box covers.
//
//   footprint run SCENE.json [--threads N] [--spans OUT.json|OUT.csv] [--png OUT.png]
//                 [--lists OUT.json] [--clusters N]
//   footprint demo [--orthographic] [--png OUT.png] [--threads N (default 2)] [--spans OUT]
//                  [--write-scene FILE]
//   footprint show SCENE.json --item K [--view V]
//   (each also takes --library PATH, --memory-limit SIZE and --quiet; SCENE may be - for
//   standard input)
//
// A run goes: check the outputs' names, read the scene, estimate its memory, run the job, count
// the covered cells, draw the picture, write every output to a temporary file, and only then
// rename them all into place and print the summary. Anything that fails on the way leaves no
// file behind.
//
// Exit status: 0 success; 1 the run failed (the library could not be loaded, raised an abort or
// broke a rule of the host, or memory ran out); 2 bad input or usage (unreadable or invalid
// scene, bad option, output that cannot be written, a run larger than the memory limit).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "tools/canvas.h"
#include "tools/coverage.h"
#include "tools/demo_scene.h"
#include "tools/input_error.h"
#include "tools/json_reader.h"
#include "tools/library_path.h"
#include "tools/list_output.h"
#include "tools/memory_estimate.h"
#include "tools/output_file.h"
#include "tools/picture.h"
#include "tools/progress.h"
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

// Whether `s` ends in `suffix`, letters compared without regard to case.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

struct Options {
  std::string library;
  int threads = 1;
  std::string spans;
  std::string png;
  std::string lists;
  int clusters = 0;  // depth slices asked for with --clusters; 0: not asked for
  std::string memoryLimit;
  bool quiet = false;
};

// The outputs of a run, resolved before anything else happens so that a name that cannot be
// written is refused before minutes of work.
struct Outputs {
  std::unique_ptr<OutputFile> spans;
  bool spansCsv = false;
  std::unique_ptr<OutputFile> picture;
  std::unique_ptr<OutputFile> lists;
};

std::unique_ptr<OutputFile> ResolveOutput(const std::string& path) {
  try {
    return std::make_unique<OutputFile>(path);
  } catch (const std::runtime_error& e) {
    throw Failure{kBadInput, e.what()};
  }
}

// An output's name must end in one of `extensions` unless it is a device or pipe that already
// exists (/dev/null, a FIFO), which is written directly.
void CheckExtension(const OutputFile& file, const std::string& option,
                    std::initializer_list<const char*> extensions) {
  if (file.direct()) return;
  std::string list;
  for (const char* extension : extensions) {
    if (EndsWithNoCase(file.path(), extension)) return;
    list += list.empty() ? "" : " or ";
    list += extension;
  }
  throw Failure{kBadInput, option + " " + file.path() + ": expected a file name ending in " + list};
}

Outputs PrepareOutputs(const Options& options) {
  Outputs out;
  const struct {
    const char* option;
    const std::string& path;
    std::unique_ptr<OutputFile>& file;
  } named[] = {{"--spans", options.spans, out.spans},
               {"--png", options.png, out.picture},
               {"--lists", options.lists, out.lists}};
  for (const auto& n : named) {
    if (!n.path.empty()) n.file = ResolveOutput(n.path);
  }
  // Two outputs in one file would leave it holding whichever was renamed last. (A device such
  // as /dev/null may take several.)
  for (size_t a = 0; a < std::size(named); ++a) {
    for (size_t b = a + 1; b < std::size(named); ++b) {
      const OutputFile* x = named[a].file.get();
      const OutputFile* y = named[b].file.get();
      if (x != nullptr && y != nullptr && !x->direct() && x->identity() == y->identity()) {
        throw Failure{kBadInput, std::string(named[a].option) + " " + x->path() + " and " +
                                     named[b].option + " " + y->path() +
                                     " name the same file; expected different files"};
      }
    }
  }
  if (out.spans) {
    CheckExtension(*out.spans, "--spans", {".json", ".csv"});
    out.spansCsv = EndsWithNoCase(options.spans, ".csv");
  }
  if (out.picture) CheckExtension(*out.picture, "--png", {".png"});
  if (out.lists) CheckExtension(*out.lists, "--lists", {".json"});
  return out;
}

uint64_t MemoryLimit(const Options& options) {
  if (options.memoryLimit.empty()) return kDefaultMemoryLimit;
  uint64_t limit = 0;
  if (!ParseByteSize(options.memoryLimit, limit)) {
    throw Failure{kBadInput, "--memory-limit " + Shorten(options.memoryLimit) +
                                 ": expected a size such as 4G, 512M or a number of bytes"};
  }
  return limit;
}

// Refuses, before anything large is allocated, a run that would need more than the limit.
void CheckMemory(const MemoryEstimate& estimate, const Options& options) {
  const uint64_t limit = MemoryLimit(options);
  if (estimate.Total() > limit) throw Failure{kBadInput, DescribeRefusal(estimate, limit)};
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

// Loads the library and runs the scene; a failed run is a Failure with status 1. The runtime
// is handed to `keep` when asked for, for further runs.
runtime::SceneResult LoadAndRun(const Options& options, const runtime::Scene& scene,
                                Progress& progress,
                                std::unique_ptr<runtime::Runtime>* keep = nullptr) {
  std::unique_ptr<runtime::Runtime> rt;
  try {
    const std::string library = options.library.empty() ? FindLibrary() : options.library;
    runtime::RuntimeOptions ro;
    ro.threads = options.threads;
    rt = std::make_unique<runtime::Runtime>(library, ro);
  } catch (const std::runtime_error& e) {
    throw Failure{kRunFailed, e.what()};
  }
  progress.Phase("running the job");
  runtime::SceneResult result = rt->RunScene(scene);
  CheckReport(result.report, "the scene", "the run");
  if (keep != nullptr) *keep = std::move(rt);
  return result;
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

std::vector<std::string> ItemNames(const SceneLabels& labels, const runtime::Scene& scene) {
  std::vector<std::string> names = labels.lights;
  names.resize(scene.lights.size());
  names.insert(names.end(), labels.boxes.begin(), labels.boxes.end());
  return names;
}

// Writes every requested output to its temporary file (devices and pipes last), then renames
// them all: either every output appears or none does.
void WriteOutputs(const SpanTable& table, const std::string* pngBytes,
                  const runtime::ClusterResult* clusters, Outputs& outputs, Progress& progress) {
  try {
    auto writeSpans = [&] {
      progress.Phase("writing the spans", int64_t{table.viewCount} * table.itemCount, "blocks");
      OutputFile& file = *outputs.spans;
      const TextSink sink = [&](std::string_view piece) { file.Write(piece); };
      const auto onBlock = [&](int64_t n) { progress.Set(n); };
      if (outputs.spansCsv) {
        WriteSpansCsv(table, sink, onBlock);
      } else {
        WriteSpansJson(table, sink, onBlock);
      }
    };
    auto writePicture = [&] {
      progress.Phase("writing the picture");
      outputs.picture->Write(*pngBytes);
    };
    auto writeLists = [&] {
      progress.Phase("writing the lists");
      outputs.lists->Write(FormatListsJson(*clusters));
    };
    for (bool direct : {false, true}) {
      if (outputs.spans && outputs.spans->direct() == direct) writeSpans();
      if (outputs.picture && outputs.picture->direct() == direct) writePicture();
      if (outputs.lists && outputs.lists->direct() == direct) writeLists();
    }
    progress.Phase("finishing the outputs");
    std::vector<OutputFile*> files;
    for (OutputFile* f : {outputs.spans.get(), outputs.picture.get(), outputs.lists.get()}) {
      if (f != nullptr) files.push_back(f);
    }
    CommitTogether(files);
  } catch (const std::runtime_error& e) {
    throw Failure{kBadInput, e.what()};
  }
}

// What lists of a run whose items cover `itemCells` cells (over the views) cost: a slice's
// coverage lies within the whole depth range's, so each slice lists at most that many entries.
uint64_t ListsBytes(const SpanTable& table, const std::vector<ViewCoverage>& coverage,
                    int32_t slices) {
  uint64_t itemCells = 0;
  for (const ViewCoverage& c : coverage) itemCells += static_cast<uint64_t>(c.itemCells);
  const ListsSize size =
      ListsOutputSize(table.columns, table.rows, table.viewCount, slices, table.itemCount);
  // Kept in memory and formatted as text, both at once.
  return size.Bound(itemCells * static_cast<uint64_t>(slices));
}

void RunAndReport(const runtime::Scene& scene, const SceneLabels& labels, Outputs& outputs,
                  const Options& options, const std::string& title, Progress& progress) {
  const bool wantLists = outputs.lists != nullptr || options.clusters > 0;
  MemoryEstimate estimate =
      EstimateMemory(scene, {outputs.spans != nullptr, outputs.picture != nullptr});
  CheckMemory(estimate, options);
  std::unique_ptr<runtime::Runtime> rt;
  runtime::SceneResult result = LoadAndRun(options, scene, progress, wantLists ? &rt : nullptr);
  const double seconds = result.report.seconds;
  const SpanTable table = MakeSpanTable(scene, std::move(result), ItemNames(labels, scene));

  std::vector<ViewCoverage> coverage;
  int32_t most = 0;
  for (int32_t v = 0; v < table.viewCount; ++v) {
    progress.Phase("counting covered cells, view " + std::to_string(v), table.rows, "rows");
    coverage.push_back(MeasureCoverage(table, v, [&](int32_t rows) { progress.Set(rows); }));
    most = std::max(most, coverage.back().most);
  }
  const std::string summary = Summary(scene, table, coverage, seconds, options.threads);

  std::optional<runtime::ClusterResult> clusters;
  if (wantLists) {
    // Now that the covered cells are known, the lists can be bounded too.
    const int32_t slices = options.clusters > 0 ? options.clusters : 1;
    estimate.outputs += ListsBytes(table, coverage, slices);
    if (outputs.picture && options.clusters > 0) {
      const PictureLayout layout = LayOutPicture(scene.camera, table.viewCount);
      estimate.outputs += SlicePanelBytes(
          table.columns, table.rows, slices,
          static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height) * sizeof(Rgb));
    }
    CheckMemory(estimate, options);
    progress.Phase("running the depth slices");
    clusters = RunLists(*rt, scene, options);
  }

  std::string pngBytes;
  if (outputs.picture) {
    progress.Phase("drawing the picture", int64_t{table.viewCount} * table.itemCount, "outlines");
    Canvas canvas = DrawPicture(scene, table, most, [&](int64_t n) { progress.Set(n); });
    if (clusters && options.clusters > 0) canvas = AppendSlicePanels(canvas, *clusters);
    progress.Phase("encoding the picture");
    pngBytes = EncodePng(canvas);
  }
  WriteOutputs(table, &pngBytes, clusters ? &*clusters : nullptr, outputs, progress);
  progress.Finish();

  std::printf("%s\n%s", title.c_str(), summary.c_str());
  if (clusters) std::fputs(ListsSummary(*clusters).c_str(), stdout);
  if (outputs.spans) std::printf("spans written to %s\n", options.spans.c_str());
  if (outputs.lists) std::printf("lists written to %s\n", options.lists.c_str());
  if (outputs.picture) std::printf("picture written to %s\n", options.png.c_str());
}

// Reads the scene, refusing it as soon as the items read so far need more than the memory
// limit: the estimate made once it is read could only be larger, and a scene far too large is
// then refused without being read (and held) whole.
runtime::Scene ReadScene(const std::string& path, SceneLabels* labels, const Options& options,
                         Progress& progress) {
  const uint64_t limit = MemoryLimit(options);
  progress.Phase("reading the scene", 0, "MB", 1 << 20);
  try {
    return ReadSceneFile(
        path, labels,
        [&](uint64_t done, uint64_t total) {
          if (total > 0)
            progress.Phase("reading the scene", static_cast<int64_t>(total), "MB", 1 << 20);
          progress.Set(static_cast<int64_t>(done));
        },
        [&](const runtime::Scene& read) {
          const uint64_t bytes = SceneRecordBytes(read.lights.size(), read.boxes.size());
          if (bytes > limit) {
            throw Failure{kBadInput, DescribeReadingRefusal(read.lights.size() + read.boxes.size(),
                                                            bytes, limit)};
          }
        });
  } catch (const InputError& e) {
    throw Failure{kBadInput, e.what()};
  }
}

void AddCommon(CLI::App* command, Options& options) {
  command->add_option("--threads", options.threads, "worker threads of the runtime")
      ->check(CLI::Range(1, 256));
  command->add_option("--library", options.library,
                      "the job library (default: libfootprint.so beside this program, in "
                      "../lib beside it, or in the installed library folder)");
  command->add_option("--memory-limit", options.memoryLimit,
                      "refuse a run that would need more memory than this, e.g. 8G or 512M "
                      "(default 2G)");
  command->add_flag("--quiet", options.quiet,
                    "no progress report on standard error (it is shown only on a terminal, "
                    "for runs longer than a second)");
}

// The number of single-character edits between a and b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The closest of `names` to `word`, or "" when none is close enough to be a likely misspelling.
std::string Closest(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& name : names) {
    const size_t d = EditDistance(word, name);
    if (d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

// A usage error in the command's own words, with a suggestion for a misspelt option or
// subcommand.
int ReportUsageError(CLI::App& app, const CLI::ParseError& error) {
  CLI::App* where = &app;
  for (CLI::App* sub : app.get_subcommands({})) {
    if (sub->parsed()) where = sub;
  }
  std::string message = error.what();
  std::vector<std::string> names;
  if (where == &app) {
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  } else {
    for (const CLI::Option* o : where->get_options()) {
      for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    }
  }
  for (const std::string& word : where->remaining()) {
    const bool option = word.rfind("-", 0) == 0 && word != "-";
    if (where != &app && !option) continue;
    const std::string close = Closest(word.substr(0, word.find('=')), names);
    message = std::string(option ? "unknown option " : "unknown command ") + Shorten(word);
    if (!close.empty()) message += "; did you mean " + close + "?";
    break;
  }
  std::fprintf(stderr, "footprint: error: %s\nRun 'footprint%s --help' for more information.\n",
               message.c_str(), where == &app ? "" : (" " + where->get_name()).c_str());
  return kBadInput;
}

int Main(int argc, char** argv) {
  RemoveTemporariesOnSignals();
  CLI::App app{
      "footprint: runs scenes of lights and boxes through the job library and shows the grid "
      "cells each one covers.\nExit status: 0 success, 1 the run failed, 2 bad input or usage."};
  app.set_version_flag("--version", std::string("footprint ") + runtime::Version());
  app.require_subcommand(1);

  Options options;
  std::string scenePath;
  std::string writeScene;
  bool orthographic = false;
  int32_t item = 0;
  int32_t view = 0;

  CLI::App* run = app.add_subcommand("run", "run a scene file and print a summary of the run");
  run->add_option("scene", scenePath,
                  "scene file (JSON, see docs/scene-format.md), or - for standard input")
      ->required();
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
  demo->add_option("--png", options.png, "picture file (default footprint-demo.png)");
  demo->add_option("--spans", options.spans, "write every span block to OUT.json or OUT.csv");
  demo->add_option("--write-scene", writeScene,
                   "write the demo scene as a scene file (.json) and stop (nothing is run)");

  CLI::App* show = app.add_subcommand("show", "print one item's block and a drawing of the grid");
  show->add_option("scene", scenePath, "scene file (JSON), or - for standard input")->required();
  show->add_option("--item", item, "item number: lights first, then boxes")->required();
  show->add_option("--view", view, "view number (0 or 1)")->default_val(0);
  AddCommon(show, options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(app, e);
  }

  try {
    Progress progress(!options.quiet && Progress::StandardErrorIsTerminal());
    if (run->parsed()) {
      Outputs outputs = PrepareOutputs(options);
      MemoryLimit(options);
      SceneLabels labels;
      const runtime::Scene scene = ReadScene(scenePath, &labels, options, progress);
      const std::string name = scenePath == "-" ? kStandardInputName : scenePath;
      RunAndReport(scene, labels, outputs, options, "scene: " + name, progress);
    } else if (demo->parsed()) {
      // The demo has two views: one thread per view unless told otherwise.
      if (demo->count("--threads") == 0) options.threads = 2;
      SceneLabels labels;
      const DemoCamera camera = orthographic ? DemoCamera::PlanView : DemoCamera::StereoPair;
      const runtime::Scene scene = MakeDemoScene(camera, &labels);
      if (!writeScene.empty()) {
        std::unique_ptr<OutputFile> file = ResolveOutput(writeScene);
        CheckExtension(*file, "--write-scene", {".json"});
        try {
          file->Write(FormatScene(scene, labels));
          file->Commit();
        } catch (const std::runtime_error& e) {
          throw Failure{kBadInput, e.what()};
        }
        std::printf("demo scene written to %s\n", writeScene.c_str());
        return kOk;
      }
      if (options.png.empty()) options.png = "footprint-demo.png";
      Outputs outputs = PrepareOutputs(options);
      RunAndReport(scene, labels, outputs, options,
                   orthographic ? "scene: built-in demo (night street, orthographic, from above)"
                                : "scene: built-in demo (night street, stereo pair)",
                   progress);
    } else if (show->parsed()) {
      MemoryLimit(options);
      SceneLabels labels;
      const runtime::Scene scene = ReadScene(scenePath, &labels, options, progress);
      const int32_t items = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
      const int32_t views = static_cast<int32_t>(scene.camera.views.size());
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
      CheckMemory(EstimateMemory(scene, {}), options);
      runtime::SceneResult result = LoadAndRun(options, scene, progress);
      const SpanTable table = MakeSpanTable(scene, std::move(result), ItemNames(labels, scene));
      progress.Finish();
      std::fputs(DescribeBlock(scene, table, view, item).c_str(), stdout);
    }
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "footprint: error: %s\n", f.message.c_str());
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "footprint: error: out of memory; --memory-limit can refuse such runs before "
                 "they start\n");
    return kRunFailed;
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
