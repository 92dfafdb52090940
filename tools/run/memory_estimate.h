// What a run will hold in memory at its peak, worked out from the scene before anything large
// is allocated, so that a scene too large for the machine is refused at once with a message
// instead of running for minutes and dying in the allocator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "footprint/runtime.h"
#include "footprint/tile_lists.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

// The limit a run may use unless --memory-limit says otherwise.
constexpr uint64_t kDefaultMemoryLimit = uint64_t{2} << 30;

// A run holds the scene, then the span blocks; while the job runs its light and box records
// too, and once the job is done (its records given back) the span table, the summary's counts,
// the outputs and the lists.
struct MemoryEstimate {
  uint64_t process = 0;  // what the process holds already: the program, its libraries, the scene
  uint64_t spans = 0;    // the output of the job: every span block
  uint64_t records = 0;  // the job's light and box records, while it runs
  uint64_t table = 0;    // each item's kind and name in the span table
  uint64_t summary = 0;  // counting the covered cells, row by row
  uint64_t outputs = 0;  // the span file's buffers and the picture
  uint64_t lists = 0;    // the lists, and for clusters the runs of the slices that make them

  // The peak, with 1 MiB for the code and stacks the run pages in and 1/128 for the
  // allocator's and the pages' rounding.
  uint64_t Total() const {
    const uint64_t held = process + spans + std::max(records, table + summary + outputs + lists);
    return held + (uint64_t{1} << 20) + held / 128;
  }
};

struct RunOutputs {
  bool spansFile = false;
  bool picture = false;
  // Lists from the spans of the run (without clusters): one list per tile and view.
  bool lists = false;
  // Lists per depth slice: the plan the clustered run follows (null: no clusters).
  const runtime::ClusterPlan* clusters = nullptr;
  int threads = 1;
};

// The scene must be valid (ValidateScene). The lists' entries are bounded by the tiles of each
// item's bounding-ball rectangle in each view and slice it can reach (BallTiles).
MemoryEstimate EstimateMemory(const runtime::Scene& scene, RunOutputs outputs);

// The bytes the process holds now (its resident set), 0 where that cannot be read.
uint64_t ResidentBytes();

// The scene as read and the job's records for so many lights and boxes: the part of the
// estimate that is known while the scene is still being read, and only grows as it is.
uint64_t SceneRecordBytes(uint64_t lights, uint64_t boxes);

// "1.5 GiB", "640 KiB", "12 bytes".
std::string FormatBytes(uint64_t bytes);

// A size such as "4G", "512M", "1.5GiB", "300k" or a number of bytes (units are powers of 1024);
// false when `text` is none of these.
bool ParseByteSize(const std::string& text, uint64_t& bytes);

// The sentence refusing a run whose estimate exceeds `limit`, naming both.
std::string DescribeRefusal(const MemoryEstimate& estimate, uint64_t limit);

// The sentence refusing a scene whose first `items` items already take `bytes` (SceneRecordBytes)
// of the `limit`, before the rest is read.
std::string DescribeReadingRefusal(uint64_t items, uint64_t bytes, uint64_t limit);

// What the names and the description a scene file carries take at the run's peak, part of the
// scene's share of the estimate: each is held while it is read (in the parser's buffer, which
// grows by doubling, and as the document's string) and then as a label, and each name again
// in the run's list of item names and span table, and escaped in the span file.
uint64_t LabelBytes(const SceneLabels& labels);

}  // namespace footprint::tools
