// A job record for calling the footprint routines directly, in process, on one index.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "footprint/footprint.h"

namespace footprint::testing {

inline float4x4 Identity() {
  return float4x4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

// The small reference view used across the tests: identity world-to-view, a 16 x 9 grid whose
// edges lie at 45 degrees to the view axis (view-plane -1..1 in both directions), depth range
// 0.1 to 100, one index whose block starts at element 0.
struct ReferenceJob {
  FootprintJob job{};
  std::vector<LightRecord> lights;
  std::vector<BoxRecord> boxes;
  std::vector<RowSpan> spans;

  explicit ReferenceJob(bool orthographic = false) {
    job.itemsPerView = 1;
    job.worldToView[0] = Identity();
    job.worldToView[1] = Identity();
    job.gridSize = {16, 9};
    job.gridScale = {16.0f, 9.0f};
    job.viewScaleOffset[0] = {0.5f, 0.5f, 0.5f, 0.5f};
    job.viewScaleOffset[1] = {0.5f, 0.5f, 0.5f, 0.5f};
    job.viewBottom[0] = job.viewBottom[1] = -1.0f;
    job.viewTop[0] = job.viewTop[1] = 1.0f;
    job.rowStep = 1.0f / 9.0f;
    job.nearPlane = 0.1f;
    job.farPlane = 100.0f;
    job.orthographic = orthographic ? 1 : 0;
    Resize(job.gridSize.x, job.gridSize.y);
  }

  void Resize(int32_t columns, int32_t rows) {
    job.gridSize = {columns, rows};
    job.spansPerItem = rows + 1;
    spans.assign(static_cast<size_t>(job.spansPerItem), kEmptySpan);
    Bind();
  }

  // Points the descriptors at the vectors (call after changing any of them).
  void Bind() {
    job.lights.buffer = lights.data();
    job.lights.length = static_cast<int32_t>(lights.size());
    job.boxes.buffer = boxes.data();
    job.boxes.length = static_cast<int32_t>(boxes.size());
    job.spans.buffer = spans.data();
    job.spans.length = static_cast<int32_t>(spans.size());
  }

  // What the driver does before calling a routine for index 0 of view 0.
  void ResetIndex() {
    Bind();
    job.viewIndex = 0;
    job.spanBase = 0;
    job.rowMin = kEmptyFirst;
    job.rowMax = kEmptyLast;
    for (RowSpan& s : spans) s = kEmptySpan;
  }

  RowSpan RowRange() const { return spans[0]; }
  RowSpan Row(int32_t r) const { return spans[static_cast<size_t>(1 + r)]; }
};

inline LightRecord MakeLight(int32_t kind, float3 position, float range,
                             float3 forward = {0, 0, -1}, float coneAngle = 0.0f) {
  LightRecord light;
  std::memset(&light, 0, sizeof light);
  light.kind = kind;
  light.position = position;
  light.range = range;
  light.forward = forward;
  light.coneAngle = coneAngle;
  return light;
}

// Expected block contents: the row range and the listed rows; every other element empty.
struct ExpectedBlock {
  RowSpan rowRange;
  std::vector<std::pair<int32_t, RowSpan>> rows;
};

inline std::vector<RowSpan> ExpandBlock(const ExpectedBlock& expected, int32_t spansPerItem) {
  std::vector<RowSpan> block(static_cast<size_t>(spansPerItem), kEmptySpan);
  block[0] = expected.rowRange;
  for (const auto& [row, span] : expected.rows) block[static_cast<size_t>(1 + row)] = span;
  return block;
}

}  // namespace footprint::testing

namespace footprint {
inline bool operator==(RowSpan a, RowSpan b) {
  return a.first == b.first && a.last == b.last;
}
inline void PrintTo(RowSpan s, std::ostream* os) {
  *os << "(" << s.first << ", " << s.last << ")";
}
}  // namespace footprint
