// Scene set-up shared by the benchmarks that call the footprint routines directly.
//
// The perspective camera sits at the origin of view space looking along -z (world space is view
// space), with a 60 degree vertical field of view at 16:9; its grids are the cells of 32, ~11 and
// 8 pixel tiles on a 1280 x 720 .. 1920 x 1080 screen. The random lights come from the pinned
// generator with a fixed seed, mostly in view with some beyond the edges, from 1 to 100 units
// deep.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/instruction_set.h"
#include "footprint/footprint.h"
#include "tools/check/pinned_random.h"

namespace footprint::bench {

inline constexpr float kAspect = 16.0f / 9.0f;

// tan of half the vertical field of view.
inline float TanHalfFov() {
  return std::tan(30.0f * 0.0174532924f);
}

inline constexpr float4x4 kIdentity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The camera part of a job record: matrices, grid, view-plane extent and depth range. Items,
// spans and the item count are the caller's.
inline FootprintJob PerspectiveCameraJob(int32_t columns, int32_t rows, float farPlane) {
  const float tanHalfFov = TanHalfFov();
  FootprintJob job{};
  job.worldToView[0] = job.worldToView[1] = kIdentity;
  // View plane to the viewport [0, 1] x [0, 1], which gridScale turns into cells.
  job.viewScaleOffset[0] = {1.0f / (2.0f * kAspect * tanHalfFov), 1.0f / (2.0f * tanHalfFov), 0.5f,
                            0.5f};
  job.gridScale = {static_cast<float>(columns), static_cast<float>(rows)};
  job.gridSize = {columns, rows};
  job.viewBottom[0] = -tanHalfFov;
  job.viewTop[0] = tanHalfFov;
  job.rowStep = 1.0f / static_cast<float>(rows);
  job.nearPlane = 0.1f;
  job.farPlane = farPlane;
  job.spansPerItem = rows + 1;
  return job;
}

// `count` lights of one kind in front of the camera: depth 1 to 100, across 1.2 times the view's
// half extent either way, range 0.5 to 10, cone angles 10 to 120 degrees, any axis.
inline std::vector<LightRecord> RandomCameraLights(int32_t count, int32_t kind) {
  const float tanHalfFov = TanHalfFov();
  tools::PinnedRandom random(12345u);
  std::vector<LightRecord> lights(static_cast<size_t>(count));
  for (LightRecord& light : lights) {
    std::memset(&light, 0, sizeof light);
    const float z = random.Uniform(1.0f, 100.0f);
    light.kind = kind;
    light.position.x = random.Uniform(-1.2f, 1.2f) * kAspect * tanHalfFov * z;
    light.position.y = random.Uniform(-1.2f, 1.2f) * tanHalfFov * z;
    light.position.z = -z;
    light.range = random.Uniform(0.5f, 10.0f);
    light.forward = random.Axis();
    light.coneAngle = random.Uniform(10.0f, 120.0f);
  }
  return lights;
}

// A perspective job over `count` random lights of one kind, each with its own span block.
struct CameraLights {
  FootprintJob job;
  std::vector<LightRecord> lights;
  std::vector<RowSpan> spans;

  CameraLights(int32_t columns, int32_t rows, int32_t kind, int32_t count)
      : job(PerspectiveCameraJob(columns, rows, 200.0f)),
        lights(RandomCameraLights(count, kind)),
        spans(static_cast<size_t>(count) * static_cast<size_t>(rows + 1), kEmptySpan) {
    job.itemsPerView = count;
    job.lights.buffer = lights.data();
    job.lights.length = count;
    job.spans.buffer = spans.data();
    job.spans.length = static_cast<int32_t>(spans.size());
  }

  RowSpan* Block(int32_t item) {
    return spans.data() + static_cast<size_t>(item) * static_cast<size_t>(job.spansPerItem);
  }
};

// An orthographic job over `count` random lights of one kind, each with its own span block: a
// view 20 units high at 16:9 along -z, the lights spread over it from 1 to 99 units deep, range
// 0.5 to 4 and cone angles 10 to 120 degrees, so that their footprints span from a few cells to a
// good part of the grid.
struct OrthographicLights {
  static constexpr float kViewHeight = 20.0f;
  static constexpr float kViewWidth = kViewHeight * 16.0f / 9.0f;

  FootprintJob job{};
  std::vector<LightRecord> lights;
  std::vector<RowSpan> spans;

  OrthographicLights(int32_t columns, int32_t rows, int32_t kind, int32_t count) {
    job.worldToView[0] = job.worldToView[1] = kIdentity;
    job.gridSize = {columns, rows};
    job.gridScale = {static_cast<float>(columns), static_cast<float>(rows)};
    const float4 scaleOffset{1.0f / kViewWidth, 1.0f / kViewHeight, 0.5f, 0.5f};
    job.viewScaleOffset[0] = job.viewScaleOffset[1] = scaleOffset;
    job.viewBottom[0] = job.viewBottom[1] = -0.5f * kViewHeight;
    job.viewTop[0] = job.viewTop[1] = 0.5f * kViewHeight;
    job.rowStep = 1.0f / static_cast<float>(rows);
    job.nearPlane = 0.1f;
    job.farPlane = 100.0f;
    job.orthographic = 1;
    job.itemsPerView = count;
    job.spansPerItem = rows + 1;

    tools::PinnedRandom random(5489u + static_cast<uint32_t>(kind));
    lights.resize(static_cast<size_t>(count));
    for (LightRecord& light : lights) {
      light = LightRecord{};
      light.kind = kind;
      light.position = random.Point({-0.5f * kViewWidth, -0.5f * kViewHeight, -99.0f},
                                    {0.5f * kViewWidth, 0.5f * kViewHeight, -1.0f});
      light.range = random.Uniform(0.5f, 4.0f);
      light.forward = random.Axis();
      light.coneAngle = random.Uniform(10.0f, 120.0f);
    }
    spans.assign(static_cast<size_t>(count) * static_cast<size_t>(job.spansPerItem), kEmptySpan);
    job.lights.buffer = lights.data();
    job.lights.length = count;
    job.spans.buffer = spans.data();
    job.spans.length = static_cast<int32_t>(spans.size());
  }
};

// The driver's set-up of one index in view 0: the record's scratch fields, then the block reset
// to empty spans.
inline void ResetIndex(FootprintJob& job, int32_t item) {
  job.viewIndex = 0;
  job.spanBase = item * job.spansPerItem;
  job.rowMin = kEmptyFirst;
  job.rowMax = kEmptyLast;
  RowSpan* block = static_cast<RowSpan*>(job.spans.buffer) + job.spanBase;
  for (int32_t n = 0; n < job.spansPerItem; ++n) block[n] = kEmptySpan;
}

// Cells of the grid a block covers: its rows' spans, cut to the grid's columns (a span may reach
// column -1 or `columns`, meaning beyond the edge).
inline int64_t CoveredCells(const RowSpan* block, int32_t columns) {
  int64_t cells = 0;
  for (int32_t row = block[0].first; row <= block[0].last; ++row) {
    const RowSpan span = block[1 + row];
    const int32_t first = span.first > 0 ? span.first : 0;
    const int32_t last = span.last < columns - 1 ? span.last : columns - 1;
    if (last >= first) cells += last - first + 1;
  }
  return cells;
}

// The three grids every per-item benchmark runs on.
inline void CameraGrids(benchmark::internal::Benchmark* b) {
  b->ArgNames({"columns", "rows"});
  b->Args({40, 23})->Args({120, 68})->Args({240, 135});
}

// The three grids under the widest lane kernels this processor has, and 240 x 135 once more
// under the scalar routines, so that one run gives the ratio (third argument: the instruction
// set, 0 for scalar).
inline void CameraGridsAndScalar(benchmark::internal::Benchmark* b) {
  b->ArgNames({"columns", "rows", "set"});
  const int64_t widest = static_cast<int64_t>(DetectInstructionSet());
  b->Args({40, 23, widest})->Args({120, 68, widest})->Args({240, 135, widest});
  b->Args({240, 135, 0});
}

// Makes the routines use the set given as the benchmark's third argument.
inline void UseInstructionSet(const benchmark::State& state) {
  gInstructionSet = static_cast<InstructionSet>(state.range(2));
}

}  // namespace footprint::bench
