#include "tools/run/memory_estimate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "tools/picture/picture.h"
#include "tools/picture/slice_picture.h"
#include "tools/run/ball_bounds.h"
#include "tools/run/coverage.h"

namespace footprint::tools {

namespace {

// Entries the lists can hold at most: per view, per item and per slice it can reach, the tiles
// of its ball's rectangle within the slice's depths.
uint64_t EntriesBound(const runtime::Scene& scene, const runtime::GridMapping& grid,
                      const std::vector<float>& boundaries) {
  uint64_t entries = 0;
  const runtime::Projection projection = scene.camera.projection;
  for (const runtime::View& view : scene.camera.views) {
    const float4x4 m = view.fromPose ? runtime::WorldToViewFromPose(view.position, view.orientation)
                                     : view.worldToView;
    auto add = [&](const ViewBall& ball, const auto& item) {
      if (!ball.present) return;
      for (size_t s = 0; s + 1 < boundaries.size(); ++s) {
        if (ball.depth + ball.radius < boundaries[s]) break;
        if (ball.depth - ball.radius > boundaries[s + 1]) continue;
        entries += static_cast<uint64_t>(
            ItemTiles(grid, projection, m, item, boundaries[s], boundaries[s + 1]).Area());
      }
    };
    for (const runtime::Light& light : scene.lights) add(BallOf(m, light), light);
    for (const runtime::Box& box : scene.boxes) add(BallOf(m, box), box);
  }
  return entries;
}

uint64_t ListsBytes(const runtime::Scene& scene, const runtime::GridMapping& grid,
                    const RunOutputs& outputs) {
  const uint64_t views = scene.camera.views.size();
  const uint64_t tiles = static_cast<uint64_t>(grid.columns) * static_cast<uint64_t>(grid.rows);
  const uint64_t threads = static_cast<uint64_t>(std::max(outputs.threads, 1));
  // The list file's text goes out in pieces of 64 KiB through the output's block of up to 1 MiB.
  const int32_t items = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
  uint64_t bytes = (uint64_t{5} << 18) +
                   threads * runtime::ConversionScratchBytes(grid.columns, grid.rows, items);
  if (outputs.clusters == nullptr) {
    const std::vector<float> whole{scene.camera.nearPlane, scene.camera.farPlane};
    return bytes + views * (tiles + 1) * sizeof(uint32_t) +
           EntriesBound(scene, grid, whole) * sizeof(uint32_t);
  }
  const runtime::ClusterPlan& plan = *outputs.clusters;
  const uint64_t slices = static_cast<uint64_t>(plan.slices());
  bytes += views * slices * ((tiles + 1) * sizeof(uint32_t) + sizeof(runtime::TileLists));
  bytes += EntriesBound(scene, grid, plan.boundaries) * sizeof(uint32_t);
  // The plan, held by the command and by the run, and the storage of the slice runs.
  bytes += 2 * (plan.items.size() * sizeof(uint32_t) + plan.sliceStart.size() * sizeof(uint64_t));
  // While the plan is made: where each item's slices start, and the slices of every item.
  bytes += static_cast<uint64_t>(plan.itemCount) * sizeof(uint64_t) +
           plan.items.size() * sizeof(int32_t);
  return bytes + plan.PeakRunBytes();
}

}  // namespace

MemoryEstimate EstimateMemory(const runtime::Scene& scene, RunOutputs outputs) {
  const runtime::GridMapping grid = runtime::DeriveGridMapping(scene.camera);
  const uint64_t views = scene.camera.views.size();
  const uint64_t lights = scene.lights.size(), boxes = scene.boxes.size();
  const uint64_t items = lights + boxes;
  MemoryEstimate e;
  e.process = ResidentBytes();
  e.spans = views * items * (static_cast<uint64_t>(grid.rows) + 1) * sizeof(RowSpan);
  // The scene itself is in the process already.
  e.records = lights * sizeof(LightRecord) + boxes * sizeof(BoxRecord);
  e.table = items * 2 * sizeof(std::string);
  e.summary = CoverageWorkBytes(static_cast<int64_t>(items), grid.columns, grid.rows);
  if (outputs.spansFile) {
    // A block of text, and per item its kind and name escaped once.
    e.outputs += (uint64_t{2} << 20) + items * (sizeof(std::string) + 32);
  }
  if (outputs.picture) {
    const PictureLayout layout = LayOutPicture(scene.camera, static_cast<int32_t>(views));
    const uint64_t pixels =
        static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height);
    // The canvas, the encoded file (at most about the size of the raw pixels) and the row
    // counts of the shading, for the two views drawn at once.
    e.outputs += 2 * pixels * sizeof(Rgb) +
                 views * CoverageWorkBytes(static_cast<int64_t>(items), grid.columns, grid.rows);
    if (outputs.clusters != nullptr) {
      e.outputs += SlicePanelBytes(grid.columns, grid.rows, outputs.clusters->slices(),
                                   pixels * sizeof(Rgb));
    }
  }
  if (outputs.lists || outputs.clusters != nullptr) e.lists = ListsBytes(scene, grid, outputs);
  return e;
}

uint64_t ResidentBytes() {
#if defined(__linux__)
  // The second field of statm: resident pages.
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(file, "%llu %llu", &size, &resident);
  std::fclose(file);
  return read == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
#else
  return 0;
#endif
}

uint64_t SceneRecordBytes(uint64_t lights, uint64_t boxes) {
  // The scene as read, the job's records, and per item its kind and name in the span table.
  return lights * (sizeof(runtime::Light) + sizeof(LightRecord)) +
         boxes * (sizeof(runtime::Box) + sizeof(BoxRecord)) +
         (lights + boxes) * 2 * sizeof(std::string);
}

std::string FormatBytes(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double v = static_cast<double>(bytes);
  int unit = -1;
  while (v >= 1024 && unit < 4) {
    v /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, kUnits[unit]);
  return text;
}

bool ParseByteSize(const std::string& text, uint64_t& bytes) {
  size_t end = 0;
  while (end < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) {
    ++end;
  }
  if (end == 0) return false;
  char* stop = nullptr;
  const std::string number = text.substr(0, end);
  const double value = std::strtod(number.c_str(), &stop);
  if (stop != number.c_str() + number.size()) return false;
  std::string unit;
  for (size_t n = end; n < text.size(); ++n) {
    unit += static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
  }
  if (unit.size() > 1 && (unit.substr(1) == "ib" || unit.substr(1) == "b")) unit.resize(1);
  double scale = 1;
  if (unit == "k") {
    scale = 1024.0;
  } else if (unit == "m") {
    scale = 1024.0 * 1024;
  } else if (unit == "g") {
    scale = 1024.0 * 1024 * 1024;
  } else if (unit == "t") {
    scale = 1024.0 * 1024 * 1024 * 1024;
  } else if (!unit.empty() && unit != "b") {
    return false;
  }
  const double total = std::floor(value * scale);
  if (!(total >= 1) || total > 1.8e19) return false;
  bytes = static_cast<uint64_t>(total);
  return true;
}

std::string DescribeRefusal(const MemoryEstimate& e, uint64_t limit) {
  std::string parts = "spans " + FormatBytes(e.spans) + ", scene and records " +
                      FormatBytes(e.process + e.records + e.table) + ", summary " +
                      FormatBytes(e.summary);
  if (e.outputs > 0) parts += ", outputs " + FormatBytes(e.outputs);
  if (e.lists > 0) parts += ", lists " + FormatBytes(e.lists);
  return "the run would need about " + FormatBytes(e.Total()) + " of memory (" + parts +
         "), more than the limit of " + FormatBytes(limit) +
         "; --memory-limit SIZE allows more, and a coarser grid or fewer items need less";
}

std::string DescribeReadingRefusal(uint64_t items, uint64_t bytes, uint64_t limit) {
  return "the scene needs more memory than the limit of " + FormatBytes(limit) + ": its first " +
         std::to_string(items) + " items alone take about " + FormatBytes(bytes) +
         " (scene and records), so the rest was not read; --memory-limit SIZE allows more";
}

uint64_t LabelBytes(const SceneLabels& labels) {
  return LabelTally{}.Count(labels);
}

uint64_t LabelTally::Count(const SceneLabels& labels) {
  // The lists only grow while a scene is read, so only the names added since the last count
  // are summed: counting them all again after every item would make reading quadratic.
  for (const auto& [list, counted] :
       {std::pair{&labels.lights, &lightsCounted_}, std::pair{&labels.boxes, &boxesCounted_}}) {
    for (; *counted < list->size(); ++*counted) nameBytes_ += (*list)[*counted].size();
  }
  return 5 * nameBytes_ + 2 * labels.description.size();
}

}  // namespace footprint::tools
