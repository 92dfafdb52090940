#include "job/run_job_ranges.h"

#include <emmintrin.h>

#include "boxes/footprint_box.h"
#include "core/host_services.h"
#include "lights/footprint_light.h"

namespace footprint {

namespace {

// Four empty spans per 16-byte store, then the rest one at a time. `count - n` cannot overflow
// where `n + 4` could, on a block of nearly 2^31 elements.
void ResetBlock(RowSpan* block, int32_t count) {
  const __m128i empty = _mm_set1_epi32(static_cast<int32_t>(kEmptySpanWord));
  int32_t n = 0;
  for (; count - n >= 4; n += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + n), empty);
  for (; n < count; ++n) block[n] = kEmptySpan;
}

void RunIndex(FootprintJob& job, int32_t index) {
  // Every field is read afresh per index: nothing is carried from one index to the next.
  const int32_t itemsPerView = job.itemsPerView;
  const int32_t item = index % itemsPerView;
  job.viewIndex = index / itemsPerView;
  // The host keeps index x spansPerItem below 2^31; unsigned arithmetic keeps the product
  // defined even where that promise is broken.
  job.spanBase =
      static_cast<int32_t>(static_cast<uint32_t>(index) * static_cast<uint32_t>(job.spansPerItem));
  job.rowMin = kEmptyFirst;
  job.rowMax = kEmptyLast;
  if (job.spansPerItem >= 1) {
    ResetBlock(static_cast<RowSpan*>(job.spans.buffer) + job.spanBase, job.spansPerItem);
  }

  if (item >= job.lights.length) {
    FootprintBox(job, item);
  } else if (job.orthographic != 0) {
    FootprintOrthographicLight(job, item);
  } else {
    FootprintPerspectiveLight(job, item);
  }
}

}  // namespace

void RunJobRanges(FootprintJob& job, void* ranges, int32_t workerIndex) {
  int32_t begin = 0;
  int32_t end = 0;
  while (gHost.getWorkRange(ranges, workerIndex, &begin, &end) != 0) {
    for (int32_t index = begin; index < end; ++index) RunIndex(job, index);
  }
}

}  // namespace footprint
