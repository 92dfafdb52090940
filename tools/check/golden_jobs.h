// The two golden jobs whose spans this build pins by their digests: 300 lights (spheres, cones of
// 0 to 200 degrees and a kind the job skips) and 100 turned boxes on 120 x 68 cells in two views,
// one job per projection, built from raw generator bits and plain float arithmetic only. A job
// library that gives other digests computes other spans.
#pragma once

#include <cstdint>
#include <vector>

#include "footprint/footprint.h"

namespace footprint::tools {

struct GoldenJob {
  FootprintJob job{};  // two views; points into the vectors below
  std::vector<LightRecord> lights;
  std::vector<BoxRecord> boxes;
  std::vector<RowSpan> spans;  // all empty
  uint64_t pinnedDigest = 0;   // the digest of the spans this build's library gives

  GoldenJob() = default;
  GoldenJob(GoldenJob&&) = default;
  GoldenJob(const GoldenJob&) = delete;
  GoldenJob& operator=(const GoldenJob&) = delete;
};

GoldenJob MakeGoldenJob(bool orthographic);

// FNV-1a over the bytes of the spans.
uint64_t SpanDigest(const std::vector<RowSpan>& spans);

}  // namespace footprint::tools
