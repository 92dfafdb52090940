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
  d.maxIndex = length - 1;
  return d;
}

std::string ValidateJob(const FootprintJob& job, int viewCount) {
  if (job.itemsPerView < 1) return "itemsPerView must be at least 1" + Got(job.itemsPerView);
  const int32_t lightCount = job.lights.length;
  if (lightCount < 0) return "lights.length must not be negative" + Got(lightCount);
  if (lightCount > job.itemsPerView) {
    return "lights.length must be at most itemsPerView (" + std::to_string(job.itemsPerView) + ")" +
           Got(lightCount);
  }
  if (lightCount > 0 && job.lights.buffer == nullptr) {
    return "lights.buffer must not be null when lights.length is " + std::to_string(lightCount);
  }
  if (viewCount != 1 && viewCount != 2) return "the view count must be 1 or 2" + Got(viewCount);

  const int32_t columns = job.gridSize.x;
  const int32_t rows = job.gridSize.y;
  if (columns < 1 || columns > 32767) {
    return "gridSize.x (columns) must be between 1 and 32767" + Got(columns);
  }
  if (rows < 1 || rows > 32767) return "gridSize.y (rows) must be between 1 and 32767" + Got(rows);
  if (job.spansPerItem < rows + 1) {
    return "spansPerItem must be at least rows + 1 (" + std::to_string(rows + 1) + ")" +
           Got(job.spansPerItem);
  }

  const int32_t boxCount = job.itemsPerView - lightCount;
  if (job.boxes.length < boxCount) {
    return "boxes.length must be at least itemsPerView - lights.length (" +
           std::to_string(boxCount) + ")" + Got(job.boxes.length);
  }
  if (boxCount > 0 && job.boxes.buffer == nullptr) {
    return "boxes.buffer must not be null when itemsPerView - lights.length is " +
           std::to_string(boxCount);
  }

  const int64_t needed = int64_t{viewCount} * job.itemsPerView * job.spansPerItem;
  if (needed >= (int64_t{1} << 31)) {
    return "view count x itemsPerView x spansPerItem must be below 2^31" + Got(needed);
  }
  if (job.spans.length < needed) {
    return "spans.length must be at least view count x itemsPerView x spansPerItem (" +
           std::to_string(needed) + ")" + Got(job.spans.length);
  }
  if (job.spans.buffer == nullptr) return "spans.buffer must not be null";
  return {};
}

}  // namespace footprint::runtime
