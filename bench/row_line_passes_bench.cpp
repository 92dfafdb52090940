// The light routines' row-line passes on their own at 240 x 135, the scalar steps against the
// lane kernels of every instruction set this processor has, in one run (the instruction set is
// the benchmark's last argument, 0 for scalar). Each light is read, its cone frame built and its
// row range found once, outside the timing, exactly as the routine does; an iteration then walks
// the row lines of the whole batch, each light into its own block, as the routine would after
// ClampRowRange:
//
//   perspective sphere   the ball's pass
//   perspective cone     the cone's own pass, then the ball's (both, as the routine runs them)
//   perspective cone own the cone's own pass alone
//   orthographic sphere  the section circles' pass
//   orthographic cone    the section circles' pass and the cone's own
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_scenes.h"
#include "footprint/footprint.h"
#include "lights/footprint_light.h"
#include "lights/orthographic_ball_lines.h"
#include "lights/orthographic_cone_outline.h"
#include "lights/orthographic_light.h"
#include "lights/perspective_cone_outline.h"
#include "lights/perspective_light.h"

namespace footprint {
namespace {

constexpr int32_t kColumns = 240;
constexpr int32_t kRows = 135;
constexpr int32_t kBatch = 1024;

// The row range the routine leaves in element 0 of a light's block: the lines its passes walk.
RowSpan RowRangeOf(FootprintJob& job, int32_t item, bool orthographic) {
  bench::ResetIndex(job, item);
  if (orthographic) {
    FootprintOrthographicLight(job, item);
  } else {
    FootprintPerspectiveLight(job, item);
  }
  return static_cast<const RowSpan*>(job.spans.buffer)[job.spanBase];
}

void Enter(FootprintJob& job, int32_t item, RowSpan rows) {
  job.viewIndex = 0;
  job.spanBase = item * job.spansPerItem;
  job.rowMin = rows.first;
  job.rowMax = rows.last;
}

// Row lines per light, the part of the cost that grows with the grid.
void CountLines(benchmark::State& state, const std::vector<RowSpan>& rows) {
  int64_t lines = 0;
  for (const RowSpan r : rows) {
    if (r.last + 1 >= r.first) lines += r.last + 2 - r.first;
  }
  state.counters["lines_per_light"] = static_cast<double>(lines) / static_cast<double>(rows.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

struct PerspectiveInput {
  PerspectiveLight light;
  PerspectiveConeFrame cone;
  bool isCone;
  RowSpan rows;
};

enum class PerspectivePasses { kBall, kConeAndBall, kConeOnly };

void PerspectiveLines(benchmark::State& state, int32_t kind, PerspectivePasses passes) {
  bench::UseInstructionSet(state);
  bench::CameraLights camera(kColumns, kRows, kind, kBatch);
  FootprintJob& job = camera.job;
  std::vector<PerspectiveInput> inputs(kBatch);
  std::vector<RowSpan> rows(kBatch);
  for (int32_t item = 0; item < kBatch; ++item) {
    PerspectiveInput& in = inputs[static_cast<size_t>(item)];
    in.rows = rows[static_cast<size_t>(item)] = RowRangeOf(job, item, false);
    bench::ResetIndex(job, item);
    in.light = ReadPerspectiveLight(job, camera.lights[static_cast<size_t>(item)], in.isCone);
    if (in.isCone) MarkPerspectiveConeOutline(job, in.light, in.cone);
  }
  for (auto _ : state) {
    for (int32_t item = 0; item < kBatch; ++item) {
      const PerspectiveInput& in = inputs[static_cast<size_t>(item)];
      Enter(job, item, in.rows);
      if (in.isCone && passes != PerspectivePasses::kBall)
        ScanPerspectiveConeLines(job, in.light, in.cone);
      if (passes != PerspectivePasses::kConeOnly)
        ScanPerspectiveBallLines(job, in.light, in.isCone);
    }
    benchmark::DoNotOptimize(camera.spans.data());
    benchmark::ClobberMemory();
  }
  CountLines(state, rows);
}

struct OrthographicInput {
  OrthographicLight light;
  OrthographicConeFrame cone;
  SectionPlane planes[3];
  bool isCone;
  RowSpan rows;
};

void OrthographicLines(benchmark::State& state, int32_t kind) {
  bench::UseInstructionSet(state);
  bench::OrthographicLights scene(kColumns, kRows, kind, kBatch);
  FootprintJob& job = scene.job;
  std::vector<OrthographicInput> inputs(kBatch);
  std::vector<RowSpan> rows(kBatch);
  for (int32_t item = 0; item < kBatch; ++item) {
    OrthographicInput& in = inputs[static_cast<size_t>(item)];
    in.rows = rows[static_cast<size_t>(item)] = RowRangeOf(job, item, true);
    bench::ResetIndex(job, item);
    in.light = ReadOrthographicLight(job, scene.lights[static_cast<size_t>(item)], in.isCone);
    SetUpSectionPlanes(job, in.light, in.planes);
    in.cone = OrthographicConeFrame{};
    if (in.isCone) MarkOrthographicConeOutline(job, in.light, in.cone);
  }
  for (auto _ : state) {
    for (int32_t item = 0; item < kBatch; ++item) {
      const OrthographicInput& in = inputs[static_cast<size_t>(item)];
      Enter(job, item, in.rows);
      ScanOrthographicBallLines(job, in.light, in.isCone, in.planes);
      if (in.isCone) ScanOrthographicConeLines(job, in.light, in.cone);
    }
    benchmark::DoNotOptimize(scene.spans.data());
    benchmark::ClobberMemory();
  }
  CountLines(state, rows);
}

void PerspectiveSphereLines(benchmark::State& state) {
  PerspectiveLines(state, kLightSphere, PerspectivePasses::kBall);
}
void PerspectiveConeLines(benchmark::State& state) {
  PerspectiveLines(state, kLightCone, PerspectivePasses::kConeAndBall);
}
void PerspectiveConeOwnLines(benchmark::State& state) {
  PerspectiveLines(state, kLightCone, PerspectivePasses::kConeOnly);
}
void OrthographicSphereLines(benchmark::State& state) {
  OrthographicLines(state, kLightSphere);
}
void OrthographicConeLines(benchmark::State& state) {
  OrthographicLines(state, kLightCone);
}

// 240 x 135 under the scalar steps and under every instruction set this processor runs.
void EverySet(benchmark::internal::Benchmark* b) {
  b->ArgNames({"columns", "rows", "set"});
  const int64_t widest = static_cast<int64_t>(DetectInstructionSet());
  for (int64_t set = 0; set <= widest; ++set) b->Args({kColumns, kRows, set});
}

BENCHMARK(PerspectiveSphereLines)->Apply(EverySet);
BENCHMARK(PerspectiveConeLines)->Apply(EverySet);
BENCHMARK(PerspectiveConeOwnLines)->Apply(EverySet);
BENCHMARK(OrthographicSphereLines)->Apply(EverySet);
BENCHMARK(OrthographicConeLines)->Apply(EverySet);

}  // namespace
}  // namespace footprint
