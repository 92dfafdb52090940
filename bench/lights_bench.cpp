// Cost per light of FootprintPerspectiveLight on camera-like grids: a 60 degree vertical field
// of view at 16:9, with grids of 40 x 23, 120 x 68 and 240 x 135 cells. Each iteration runs a
// fixed batch of lights, each into its own block, as the driver would.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/bench_scenes.h"
#include "footprint/footprint.h"
#include "lights/footprint_light.h"

namespace footprint {
namespace {

constexpr int32_t kBatch = 1024;

void RunBatch(benchmark::State& state, int32_t kind) {
  bench::UseInstructionSet(state);
  bench::CameraLights camera(static_cast<int32_t>(state.range(0)),
                             static_cast<int32_t>(state.range(1)), kind, kBatch);
  FootprintJob& job = camera.job;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(camera.spans.begin(), camera.spans.end(), kEmptySpan);
    state.ResumeTiming();
    for (int32_t item = 0; item < kBatch; ++item) {
      job.viewIndex = 0;
      job.spanBase = item * job.spansPerItem;
      job.rowMin = kEmptyFirst;
      job.rowMax = kEmptyLast;
      FootprintPerspectiveLight(job, item);
    }
    benchmark::DoNotOptimize(camera.spans.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_PerspectiveSphere(benchmark::State& state) {
  RunBatch(state, kLightSphere);
}
void BM_PerspectiveCone(benchmark::State& state) {
  RunBatch(state, kLightCone);
}

BENCHMARK(BM_PerspectiveSphere)->Apply(bench::CameraGridsAndScalar);
BENCHMARK(BM_PerspectiveCone)->Apply(bench::CameraGridsAndScalar);

}  // namespace
}  // namespace footprint
