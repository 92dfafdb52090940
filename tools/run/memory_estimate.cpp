#include "tools/run/memory_estimate.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "tools/picture/picture.h"
#include "tools/run/coverage.h"

namespace footprint::tools {

MemoryEstimate EstimateMemory(const runtime::Scene& scene, RunOutputs outputs) {
  const runtime::GridMapping grid = runtime::DeriveGridMapping(scene.camera);
  const uint64_t views = scene.camera.views.size();
  const uint64_t lights = scene.lights.size(), boxes = scene.boxes.size();
  const uint64_t items = lights + boxes;
  MemoryEstimate e;
  e.spans = views * items * (static_cast<uint64_t>(grid.rows) + 1) * sizeof(RowSpan);
  // The scene as read, the job's records, and per item its kind and name in the span table.
  e.records = SceneRecordBytes(lights, boxes);
  e.summary = CoverageWorkBytes(static_cast<int64_t>(items), grid.columns);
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
                 views * CoverageWorkBytes(static_cast<int64_t>(items), grid.columns);
  }
  return e;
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
                      FormatBytes(e.records) + ", summary " + FormatBytes(e.summary);
  if (e.outputs > 0) parts += ", outputs " + FormatBytes(e.outputs);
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
  uint64_t names = 0;
  for (const auto* list : {&labels.lights, &labels.boxes}) {
    for (const std::string& name : *list) names += name.size();
  }
  return 5 * names + 2 * labels.description.size();
}

}  // namespace footprint::tools
