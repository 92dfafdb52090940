// The invariants the job relies on and does not check itself: every read and write it makes
// stays inside the caller's arrays and inside the index's own block only while these hold.
#include <cstdint>
#include <string>

#include "footprint/runtime.h"

namespace footprint::runtime {

namespace {

std::string Got(int64_t value) {
  return " (got " + std::to_string(value) + ")";
}

}  // namespace

ArrayDescriptor DescribeArray(void* buffer, int32_t length) {
  ArrayDescriptor d{};
  d.buffer = buffer;
  d.length = length;
  d.minIndex = 0;
  // A length of 0 gives maxIndex -1, below minIndex, so the index range of an empty array holds
  // nothing.
  d.maxIndex = length - 1;
  return d;
}

SpanLayout LayoutOf(const FootprintJob& job, int32_t viewCount) {
  return {viewCount, job.itemsPerView, job.gridSize.x, job.gridSize.y, job.spansPerItem};
}

// Returns the first broken rule as a message, or an empty string when the layout holds. The order
// matters: later checks build on the ranges that earlier ones have established.
std::string ValidateSpanLayout(const SpanLayout& l) {
  const std::string most = std::to_string(kMaxGridCells);
  if (l.views != 1 && l.views != 2) return "the view count must be 1 or 2" + Got(l.views);
  // Zero items pass here; ValidateJob is stricter and wants at least one.
  if (l.items < 0) return "itemsPerView must not be negative" + Got(l.items);
  if (l.columns < 1 || l.columns > kMaxGridCells) {
    return "gridSize.x (columns) must be between 1 and " + most + Got(l.columns);
  }
  if (l.rows < 1 || l.rows > kMaxGridCells) {
    return "gridSize.y (rows) must be between 1 and " + most + Got(l.rows);
  }
  // With 9 rows an item needs 10 spans or more. The sum is formed only after rows has been capped
  // above.
  if (l.spansPerItem < l.rows + 1) {
    return "spansPerItem must be at least rows + 1 (" + std::to_string(l.rows + 1) + ")" +
           Got(l.spansPerItem);
  }
  // Comes last, when no factor can be negative any more, so two negative values cannot multiply
  // into an acceptable product.
  if (l.Elements() > kMaxSpanElements) {
    return "view count x itemsPerView x spansPerItem must be below 2^31" + Got(l.Elements());
  }
  return {};
}

std::string ValidateJob(const FootprintJob& job, int viewCount) {
  if (job.itemsPerView < 1) return "itemsPerView must be at least 1" + Got(job.itemsPerView);
  const int32_t lightCount = job.lights.length;
  if (lightCount < 0) return "lights.length must not be negative" + Got(lightCount);
  // Lights take the first items and boxes the rest, so this keeps boxCount below from going
  // negative: 10 items with 4 lights leave 6 boxes.
  if (lightCount > job.itemsPerView) {
    return "lights.length must be at most itemsPerView (" + std::to_string(job.itemsPerView) + ")" +
           Got(lightCount);
  }
  if (lightCount > 0 && job.lights.buffer == nullptr) {
    return "lights.buffer must not be null when lights.length is " + std::to_string(lightCount);
  }
  // Must precede the use of Elements() below, which relies on a layout already in range.
  if (std::string why = ValidateSpanLayout(LayoutOf(job, viewCount)); !why.empty()) return why;

  const int32_t boxCount = job.itemsPerView - lightCount;
  if (job.boxes.length < boxCount) {
    return "boxes.length must be at least itemsPerView - lights.length (" +
           std::to_string(boxCount) + ")" + Got(job.boxes.length);
  }
  if (boxCount > 0 && job.boxes.buffer == nullptr) {
    return "boxes.buffer must not be null when itemsPerView - lights.length is " +
           std::to_string(boxCount);
  }

  const int64_t needed = LayoutOf(job, viewCount).Elements();
  if (job.spans.length < needed) {
    return "spans.length must be at least view count x itemsPerView x spansPerItem (" +
           std::to_string(needed) + ")" + Got(job.spans.length);
  }
  // Needs no count guard, unlike lights and boxes: one view, one item and two spans are the least
  // that gets here, so needed is never zero.
  if (job.spans.buffer == nullptr) return "spans.buffer must not be null";
  return {};
}

}  // namespace footprint::runtime
