// Cost of one orthographic sphere or cone light, called directly the way the driver calls it:
// the index's block reset, then FootprintOrthographicLight. The view is 20 units high at 16:9,
// the lights a fixed random set spread over it, so their footprints span from a few cells to a
// good part of the grid; the three grids show how the cost grows with the rows walked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_scenes.h"
#include "footprint/footprint.h"
#include "lights/footprint_light.h"

namespace footprint {
namespace {

constexpr int32_t kLightCount = 1024;

void OrthographicLights(benchmark::State& state, int32_t kind) {
  bench::UseInstructionSet(state);
  bench::OrthographicLights scene(static_cast<int32_t>(state.range(0)),
                                  static_cast<int32_t>(state.range(1)), kind, kLightCount);
  for (auto _ : state) {
    for (int32_t item = 0; item < kLightCount; ++item) {
      bench::ResetIndex(scene.job, item);
      FootprintOrthographicLight(scene.job, item);
    }
    benchmark::DoNotOptimize(scene.spans.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLightCount);

  // How many row lines an average light walks: the part of the cost that grows with the grid.
  int64_t lines = 0;
  for (int32_t item = 0; item < kLightCount; ++item) {
    const RowSpan range = scene.spans[static_cast<size_t>(item * scene.job.spansPerItem)];
    if (range.last + 1 >= range.first) lines += range.last + 2 - range.first;
  }
  state.counters["lines_per_light"] = static_cast<double>(lines) / kLightCount;
}

void OrthographicSphere(benchmark::State& state) {
  OrthographicLights(state, kLightSphere);
}
void OrthographicCone(benchmark::State& state) {
  OrthographicLights(state, kLightCone);
}

BENCHMARK(OrthographicSphere)->Apply(bench::CameraGridsAndScalar);
BENCHMARK(OrthographicCone)->Apply(bench::CameraGridsAndScalar);

}  // namespace
}  // namespace footprint
