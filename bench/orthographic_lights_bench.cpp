// Cost of one orthographic sphere or cone light, called directly the way the driver calls it:
// the index's block reset, then FootprintOrthographicLight. The view is 20 units high at 16:9,
// the lights a fixed random set spread over it, so their footprints span from a few cells to a
// good part of the grid; the three grids show how the cost grows with the rows walked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_scenes.h"
#include "footprint/footprint.h"
#include "lights/footprint_light.h"

namespace footprint {
namespace {

constexpr float kViewHeight = 20.0f;
constexpr float kViewWidth = kViewHeight * 16.0f / 9.0f;
constexpr int32_t kLightCount = 1024;

struct OrthographicScene {
  FootprintJob job{};
  std::vector<LightRecord> lights;
  std::vector<RowSpan> spans;

  OrthographicScene(int32_t columns, int32_t rows, int32_t kind) {
    const float4x4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    job.worldToView[0] = job.worldToView[1] = identity;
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
    job.itemsPerView = kLightCount;
    job.spansPerItem = rows + 1;

    std::mt19937 rng(5489u + static_cast<uint32_t>(kind));
    std::uniform_real_distribution<float> across(-0.5f, 0.5f);
    std::uniform_real_distribution<float> depth(1.0f, 99.0f);
    std::uniform_real_distribution<float> range(0.5f, 4.0f);
    std::uniform_real_distribution<float> direction(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(10.0f, 120.0f);
    lights.resize(kLightCount);
    for (LightRecord& light : lights) {
      light = LightRecord{};
      light.kind = kind;
      light.position = {across(rng) * kViewWidth, across(rng) * kViewHeight, -depth(rng)};
      light.range = range(rng);
      light.forward = {direction(rng), direction(rng), direction(rng)};
      light.coneAngle = angle(rng);
    }
    spans.assign(static_cast<size_t>(kLightCount) * static_cast<size_t>(job.spansPerItem),
                 kEmptySpan);
    job.lights.buffer = lights.data();
    job.lights.length = kLightCount;
    job.spans.buffer = spans.data();
    job.spans.length = static_cast<int32_t>(spans.size());
  }

  void RunIndex(int32_t item) {
    bench::ResetIndex(job, item);
    FootprintOrthographicLight(job, item);
  }
};

void OrthographicLights(benchmark::State& state, int32_t kind) {
  bench::UseInstructionSet(state);
  OrthographicScene scene(static_cast<int32_t>(state.range(0)),
                          static_cast<int32_t>(state.range(1)), kind);
  for (auto _ : state) {
    for (int32_t item = 0; item < kLightCount; ++item) scene.RunIndex(item);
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
