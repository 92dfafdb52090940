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

}  // namespace

void RunAndReport(const runtime::Scene& scene, const SceneLabels& labels, Outputs& outputs,
                  const Options& options, const std::string& title, Progress& progress) {
  const bool wantLists = outputs.lists != nullptr || options.clusters > 0;
  MemoryEstimate estimate =
      EstimateMemory(scene, {outputs.spans != nullptr, outputs.picture != nullptr});
  estimate.records += LabelBytes(labels);
  CheckMemory(estimate, options);
  std::unique_ptr<runtime::Runtime> rt;
  runtime::SceneResult result = LoadAndRun(options, scene, progress, &rt);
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
    Canvas canvas = DrawPicture(scene, table, *rt, most, [&](int64_t n) { progress.Set(n); });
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

Outputs PrepareOutputs(const Options& options, const std::string& scenePath) {
  Outputs out;
  const struct {
    const char* option;
    const std::string& path;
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

}  // namespace footprint::tools
