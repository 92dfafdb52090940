/*
 * Takes a scene from checked output names to finished files and a printed summary. PrepareOutputs
 * comes first, and the Outputs it returns are what RunAndReport consults to decide which work is
 * needed. RunAndReport settles the memory question before the first job, then turns one run's
 * spans into coverage counts, lists and a picture. WriteOutputs commits the files together, and
 * the summary goes to standard output only after that.
 */
#include "tools/run_scene.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "tools/output/list_output.h"
#include "tools/output/span_output.h"
#include "tools/picture/canvas.h"
#include "tools/picture/picture.h"
#include "tools/picture/slice_picture.h"
#include "tools/run/coverage.h"
#include "tools/run/memory_estimate.h"
#include "tools/run/run_summary.h"

namespace footprint::tools {

namespace {

// Nine significant digits tell any two different floats apart, so a near and a far plane that
// differ only in the last bit do not look equal in the message.
std::string Depth(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// What the clustered run will do, worked out before any job runs; a depth range that cannot be
// cut into the slices asked for is bad input.
runtime::ClusterPlan PlanSlices(const runtime::ValidScene& valid, const Options& options) {
  const runtime::Scene& scene = valid;
  runtime::ClusterPlan plan = runtime::PlanClusters(valid, {.slices = options.clusters});
  if (!plan.problem.empty()) {
    throw Failure{kBadInput, "--clusters " + std::to_string(options.clusters) +
                                 ": the depth range from near " + Depth(scene.camera.nearPlane) +
                                 " to far " + Depth(scene.camera.farPlane) +
                                 " cannot be cut into " + std::to_string(options.clusters) +
                                 " slices (" + plan.problem +
                                 "); expected fewer slices or a wider range"};
  }
  return plan;
}

// The scene per depth slice, as lists, telling the progress which slice is running.
runtime::ClusterResult RunSlices(runtime::Runtime& rt, const runtime::ValidScene& scene,
                                 const Options& options, Progress& progress) {
  // The last argument asks for the slice in progress, so the line reads "slice 1 of N" while none
  // is done yet.
  progress.Phase("running the depth slices", options.clusters, "slice", 1, true);
  runtime::ClusterOptions co;
  co.slices = options.clusters;
  co.onSlice = [&](int32_t done, int32_t) { progress.Set(done); };
  runtime::ClusterResult clusters = runtime::RunClusters(rt, scene, co);
  // Checked before the result is used, and the message names the slice that failed.
  CheckReport(clusters.report, "the depth slices",
              "the run of depth slice " + std::to_string(clusters.failedSlice));
  // One run and no next frame: the slice runs' storage is given back before the outputs.
  std::vector<runtime::SceneJob>().swap(clusters.runs);
  return clusters;
}

// The lists of the whole depth range, from the spans the run already has: one slice.
runtime::ClusterResult ListsFromSpans(runtime::Runtime& rt, const runtime::Scene& scene,
                                      const runtime::SpanView& blocks, Progress& progress) {
  const runtime::SpanLayout& l = blocks.layout();
  progress.Phase("building the lists", l.views, "views");
  runtime::ClusterResult lists;
  lists.viewCount = l.views;
  lists.itemCount = l.items;
  lists.columns = l.columns;
  lists.rows = l.rows;
  // Two boundaries enclose one slice, so the whole depth range takes the same result type as a
  // clustered run and the later steps can treat both alike.
  lists.boundaries = {scene.camera.nearPlane, scene.camera.farPlane};
  // With a single slice there is one entry per view, so the view number alone is the index below.
  lists.lists.resize(static_cast<size_t>(l.views));
  for (int32_t v = 0; v < l.views; ++v) {
    runtime::BuildTileLists(rt, blocks, v, lists.lists[static_cast<size_t>(v)]);
    progress.Set(v + 1);
  }
  return lists;
}

// Writes every requested output to its temporary file (devices and pipes last), then renames
// them all: either every output appears or none does.
void WriteOutputs(const SpanTable& table, const std::string* pngBytes,
                  const runtime::ClusterResult* clusters, Outputs& outputs, Progress& progress) {
  try {
    // The three writers dereference their output without a test; the loop below calls each only
    // when that output exists.
    auto writeSpans = [&] {
      progress.Phase("writing the spans", int64_t{table.layout.views} * table.layout.items,
                     "blocks");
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
      // The lists are present here because RunAndReport builds them whenever a lists output was
      // asked for.
      WriteListsJson(*clusters, [&](std::string_view piece) { outputs.lists->Write(piece); });
    };
    // The first pass writes the outputs that go through a temporary file, the second the direct
    // ones. With the spans going to a pipe and the picture to a file, the picture is written
    // first, so its failure comes before anything has entered the pipe, where it could not be
    // taken back.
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
    // Turns a failed write or rename into the failure type used elsewhere here; exceptions not
    // derived from std::runtime_error, such as std::bad_alloc, pass through unchanged.
    throw Failure{kBadInput, e.what()};
  }
}

}  // namespace

// The outputs must come from PrepareOutputs with the same options. Each stage names its own
// progress phase, and a failure leaves as an exception before any summary text is printed.
void RunAndReport(const runtime::ValidScene& scene, const SceneLabels& labels, Outputs& outputs,
                  const Options& options, const std::string& title, Progress& progress) {
  // Everything the run will hold, the lists and the slices' runs included, is known before the
  // first job runs.
  std::optional<runtime::ClusterPlan> plan;
  // Done before the runtime is loaded, so an impossible depth range is reported early.
  if (options.clusters > 0) plan = PlanSlices(scene, options);
  // A clustered run needs lists even without --lists, for the slice panels and the printed list
  // summary.
  const bool wantLists = outputs.lists != nullptr || plan;
  // Loaded first, so that what the library and the workers take is part of what the process
  // holds when the estimate is made.
  std::unique_ptr<runtime::Runtime> rt = LoadRuntime(options);
  // The estimate borrows the plan through a pointer, so the plan is released only after the check
  // below.
  MemoryEstimate estimate = EstimateMemory(scene, {.spansFile = outputs.spans != nullptr,
                                                   .picture = outputs.picture != nullptr,
                                                   .lists = wantLists,
                                                   .clusters = plan ? &*plan : nullptr,
                                                   .threads = options.threads});
  estimate.records += LabelBytes(labels);
  CheckMemory(estimate, options);
  plan.reset();  // the clustered run makes its own

  runtime::SceneResult result = RunOn(*rt, scene, progress);
  // Read before the next statement moves the result into the table.
  const double seconds = result.report.seconds;
  const SpanTable table = MakeSpanTable(scene, std::move(result), ItemNames(labels, scene));
  const runtime::SpanView blocks = table.Blocks();
  const runtime::SpanLayout& layout = blocks.layout();

  std::vector<ViewCoverage> coverage;
  int32_t most = 0;
  for (int32_t v = 0; v < layout.views; ++v) {
    progress.Phase("counting covered cells, view " + std::to_string(v), layout.rows, "rows");
    coverage.push_back(MeasureCoverage(blocks, v, [&](int32_t rows) { progress.Set(rows); }));
    // The highest value over the views: with 3 in one and 7 in the other, DrawPicture receives 7
    // for the whole picture.
    most = std::max(most, coverage.back().most);
  }
  const std::string summary = Summary(scene, layout, coverage, seconds, options.threads);

  std::optional<runtime::ClusterResult> clusters;
  // The clustered run takes precedence, so with both options the lists file is written per slice.
  // When neither is wanted, clusters stays empty and the later steps skip it.
  if (options.clusters > 0) {
    clusters = RunSlices(*rt, scene, options, progress);
  } else if (wantLists) {
    clusters = ListsFromSpans(*rt, scene, blocks, progress);
  }

  std::string pngBytes;
  if (outputs.picture) {
    progress.Phase("drawing the picture", int64_t{layout.views} * layout.items, "outlines");
    Canvas canvas = DrawPicture(scene, blocks, *rt, most, [&](int64_t n) { progress.Set(n); });
    // With --lists alone, clusters is set too but holds just one slice, hence the extra test on
    // the option.
    if (clusters && options.clusters > 0) canvas = AppendSlicePanels(canvas, *clusters);
    progress.Phase("encoding the picture");
    pngBytes = EncodePng(canvas);
  }
  WriteOutputs(table, &pngBytes, clusters ? &*clusters : nullptr, outputs, progress);
  // Joins the redraw thread and wipes its line first, so that it cannot draw over the summary on a
  // shared terminal.
  progress.Finish();

  std::printf("%s\n%s", title.c_str(), summary.c_str());
  if (clusters) std::fputs(ListsSummary(*clusters).c_str(), stdout);
  std::printf("memory: about %s estimated before the run (%llu bytes)\n",
              FormatBytes(estimate.Total()).c_str(),
              static_cast<unsigned long long>(estimate.Total()));
  if (outputs.spans) std::printf("spans written to %s\n", options.spans.c_str());
  if (outputs.lists) std::printf("lists written to %s\n", options.lists.c_str());
  if (outputs.picture) std::printf("picture written to %s\n", options.png.c_str());
}

// Throws on the first name that is refused. An option that was not given leaves its pointer null,
// which is how the rest of the run knows to skip that output.
Outputs PrepareOutputs(const Options& options, const std::string& scenePath) {
  Outputs out;
  const struct {
    const char* option;
    const std::string& path;
    // A reference into out, so assigning through the table fills the returned struct, even though
    // the loop sees the entries as const.
    std::unique_ptr<OutputFile>& file;
  } named[] = {{"--spans", options.spans, out.spans},
               {"--png", options.png, out.picture},
               {"--lists", options.lists, out.lists}};
  for (const auto& n : named) {
    if (n.path.empty()) continue;
    n.file = ResolveOutput(n.path);
    CheckNotAnInput(*n.file, n.option, scenePath, options);
  }
  // Two outputs in one file would leave it holding whichever was renamed last. (A device such
  // as /dev/null may take several.)
  for (size_t a = 0; a < std::size(named); ++a) {
    // Starting at a + 1 compares each pair once and never an output with itself.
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
    // WriteOutputs reads this flag to choose the format: CSV when set, JSON otherwise.
    out.spansCsv = EndsWithNoCase(options.spans, ".csv");
  }
  if (out.picture) CheckExtension(*out.picture, "--png", {".png"});
  if (out.lists) CheckExtension(*out.lists, "--lists", {".json"});
  return out;
}

}  // namespace footprint::tools
