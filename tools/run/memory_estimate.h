// What a run will hold in memory at its peak, worked out from the scene before anything large
// is allocated, so that a scene too large for the machine is refused at once with a message
// instead of running for minutes and dying in the allocator.
#pragma once

#include <cstdint>
#include <string>

#include "footprint/runtime.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

// The limit a run may use unless --memory-limit says otherwise.
constexpr uint64_t kDefaultMemoryLimit = uint64_t{2} << 30;

struct MemoryEstimate {
  uint64_t spans = 0;    // the output of the job: every span block
  uint64_t records = 0;  // the scene and the job's light and box records
  uint64_t summary = 0;  // counting the covered cells, row by row
  uint64_t outputs = 0;  // the span file's buffers and the picture
  uint64_t Total() const { return spans + records + summary + outputs; }
};

struct RunOutputs {
  bool spansFile = false;
  bool picture = false;
};

// The scene must be valid (ValidateScene).
MemoryEstimate EstimateMemory(const runtime::Scene& scene, RunOutputs outputs);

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
