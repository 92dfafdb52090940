// Cost per light of FootprintPerspectiveLight on camera-like grids: a 60 degree vertical field
// of view at 16:9, with grids of 40 x 23, 120 x 68 and 240 x 135 cells. Each iteration runs a
// fixed batch of lights, each into its own block, as the driver would.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "job/footprint_routines.h"
#include "job/records.h"

namespace footprint {
namespace {

constexpr int32_t kBatch = 1024;

struct CameraJob {
  FootprintJob job{};
  std::vector<LightRecord> lights;
  std::vector<RowSpan> spans;

  CameraJob(int32_t columns, int32_t rows, int32_t kind) {
    const float tanHalfFov = std::tan(30.0f * 3.14159265f / 180.0f);
    const float aspect = 16.0f / 9.0f;
    job.itemsPerView = kBatch;
    job.worldToView[0] = float4x4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    job.worldToView[1] = job.worldToView[0];
    // View plane to viewport [0, 1] x [0, 1], then to cells.
    job.viewScaleOffset[0] = {1.0f / (2.0f * aspect * tanHalfFov), 1.0f / (2.0f * tanHalfFov), 0.5f,
                              0.5f};
    job.gridScale = {static_cast<float>(columns), static_cast<float>(rows)};
    job.gridSize = {columns, rows};
    job.viewBottom[0] = -tanHalfFov;
    job.viewTop[0] = tanHalfFov;
    job.rowStep = 1.0f / static_cast<float>(rows);
    job.nearPlane = 0.1f;
    job.farPlane = 200.0f;
    job.spansPerItem = rows + 1;

    std::mt19937 rng(12345u);
    std::uniform_real_distribution<float> depth(1.0f, 100.0f);
    std::uniform_real_distribution<float> across(-1.2f, 1.2f);
    std::uniform_real_distribution<float> range(0.5f, 10.0f);
    std::uniform_real_distribution<float> angle(10.0f, 120.0f);
    std::normal_distribution<float> normal;
    lights.resize(kBatch);
    for (LightRecord& light : lights) {
      std::memset(&light, 0, sizeof light);
      const float z = depth(rng);
      light.kind = kind;
      // Mostly in view, some beyond its edges.
      light.position = {across(rng) * aspect * tanHalfFov * z, across(rng) * tanHalfFov * z, -z};
      light.range = range(rng);
      light.forward = {normal(rng), normal(rng), normal(rng)};
      light.coneAngle = angle(rng);
    }
    spans.assign(static_cast<size_t>(kBatch) * static_cast<size_t>(job.spansPerItem), kEmptySpan);
    job.lights.buffer = lights.data();
    job.lights.length = kBatch;
    job.spans.buffer = spans.data();
    job.spans.length = static_cast<int32_t>(spans.size());
  }
};

void RunBatch(benchmark::State& state, int32_t kind) {
  CameraJob camera(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                   kind);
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

#define FOOTPRINT_GRIDS Args({40, 23})->Args({120, 68})->Args({240, 135})
BENCHMARK(BM_PerspectiveSphere)->FOOTPRINT_GRIDS;
BENCHMARK(BM_PerspectiveCone)->FOOTPRINT_GRIDS;

}  // namespace
}  // namespace footprint
