// The job as the host runs it: a two-view scene of 512 items on a 240 x 135 grid (1920 x 1080
// in 8-pixel tiles), on one and on two worker threads. The baseline runs the same shape with
// lights of a kind the job skips, so it measures what the host and the driver cost per index
// (range hand-out, block reset, record copies, pool wake-up); the scene's time above it is the
// footprint routines' own.
#include <benchmark/benchmark.h>

#include <string>

#include "footprint/runtime.h"
#include "support/random_items.h"

namespace footprint::runtime {
namespace {

constexpr int kItems = 512;

// Items up to 30 to either side and from 5 to 90 ahead of the eyes (which stand at z 10), 0.5 to
// 8 in range or half size; cones of 10 to 120 degrees, or of 20 to 120 in the lane scene.
constexpr testing::ItemRanges kRanges{{-30, -30, -80}, {30, 30, 5}, 0.5f, 8.0f, 10.0f, 120.0f};
constexpr testing::ItemRanges kLaneRanges{{-30, -30, -80}, {30, 30, 5}, 0.5f, 8.0f, 20.0f, 120.0f};

// Two eyes a few centimetres apart, turned in slightly, on a 240 x 135 grid.
Camera BenchCamera() {
  Camera camera;
  camera.verticalFovDegrees = 60.0f;
  camera.nearPlane = 0.1f;
  camera.farPlane = 100.0f;
  camera.screenWidth = 1920;
  camera.screenHeight = 1080;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
  camera.views = {View::FromPose({-0.032f, 1.6f, 10.0f}, {0, 0.01f, 0, 1}),
                  View::FromPose({0.032f, 1.6f, 10.0f}, {0, -0.01f, 0, 1})};
  return camera;
}

Scene BenchScene(bool skipAll) {
  testing::RandomItems random(512);
  Scene scene;
  scene.camera = BenchCamera();
  const int boxes = kItems / 4;
  for (int n = 0; n < kItems - boxes; ++n) {
    const int32_t kind = skipAll ? 1 : (n % 3 == 0 ? kLightCone : kLightSphere);
    scene.lights.push_back(random.Light(kind, kRanges));
  }
  for (int n = 0; n < boxes; ++n) {
    if (skipAll) {
      // Keep the shape but make every item a skipped light.
      Light light;
      light.kind = 1;
      scene.lights.push_back(light);
    } else {
      scene.boxes.push_back(random.Box(kRanges, true));
    }
  }
  return scene;
}

// Runs the scene's job on the runtime once per iteration; items are the job's indices.
void TimeRuns(benchmark::State& state, Runtime& runtime, const Scene& scene) {
  SceneJob built = BuildSceneJob(scene);
  const int64_t indices = int64_t{built.viewCount} * built.job.itemsPerView;
  for (auto _ : state) {
    const RunReport report = runtime.Run(built.job, built.viewCount);
    if (!report.ok()) {
      state.SkipWithError(report.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(built.spans.data());
  }
  state.SetItemsProcessed(state.iterations() * indices);
}

void RunBench(benchmark::State& state, bool skipAll) {
  const int threads = static_cast<int>(state.range(0));
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads});
  TimeRuns(state, runtime, BenchScene(skipAll));
}

void BM_HostAndDriverBaseline(benchmark::State& state) {
  RunBench(state, true);
}
void BM_Scene512TwoViews(benchmark::State& state) {
  RunBench(state, false);
}

// The scene the lane kernels are measured on: two views of 240 x 135 cells, 448 items per view
// (256 spheres, 128 cones of 20 to 120 degrees, 64 boxes), run by the shipped library and by the
// same library with only its scalar routines (first argument 0), on one and two threads.
Scene LaneScene() {
  testing::RandomItems random(448);
  Scene scene;
  scene.camera = BenchCamera();
  for (int n = 0; n < 384; ++n) {
    scene.lights.push_back(random.Light(n < 256 ? kLightSphere : kLightCone, kLaneRanges));
  }
  for (int n = 0; n < 64; ++n) scene.boxes.push_back(random.Box(kLaneRanges, true));
  return scene;
}

void BM_LaneScene448TwoViews(benchmark::State& state) {
  const bool lanes = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(1));
  Runtime runtime(lanes ? FOOTPRINT_LIBRARY_PATH : FOOTPRINT_SCALAR_LIBRARY_PATH,
                  RuntimeOptions{.threads = threads});
  TimeRuns(state, runtime, LaneScene());
}

// Boxes alone through the runtime: three temporary arrays per box from the runtime's per-worker
// allocator, and the host's rotation service.
void BM_Boxes448TwoViews(benchmark::State& state) {
  testing::RandomItems random(449);
  Scene scene;
  scene.camera = BenchCamera();
  for (int n = 0; n < 448; ++n) scene.boxes.push_back(random.Box(kRanges, true));
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
  TimeRuns(state, runtime, scene);
}
BENCHMARK(BM_Boxes448TwoViews)->UseRealTime();

BENCHMARK(BM_LaneScene448TwoViews)
    ->ArgNames({"lanes", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->UseRealTime();

BENCHMARK(BM_HostAndDriverBaseline)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime();
BENCHMARK(BM_Scene512TwoViews)->Arg(1)->Arg(2)->ArgName("threads")->UseRealTime();

}  // namespace
}  // namespace footprint::runtime

BENCHMARK_MAIN();
