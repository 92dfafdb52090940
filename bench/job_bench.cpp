// The job as the host runs it: a two-view scene of 512 items on a 240 x 135 grid (1920 x 1080
// in 8-pixel tiles), on one and on two worker threads. The baseline runs the same shape with
// lights of a kind the job skips, so it measures what the host and the driver cost per index
// (range hand-out, block reset, record copies, pool wake-up); the scene's time above it is the
// footprint routines' own.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "footprint/runtime.h"

namespace footprint::runtime {
namespace {

constexpr int kItems = 512;

Scene BenchScene(bool skipAll) {
  std::mt19937 random(512);
  std::uniform_real_distribution<float> lateral(-30.0f, 30.0f);
  std::uniform_real_distribution<float> depth(-80.0f, 5.0f);
  std::uniform_real_distribution<float> size(0.5f, 8.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> angle(10.0f, 120.0f);

  Scene scene;
  Camera& camera = scene.camera;
  camera.verticalFovDegrees = 60.0f;
  camera.nearPlane = 0.1f;
  camera.farPlane = 100.0f;
  camera.screenWidth = 1920;
  camera.screenHeight = 1080;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
  // Two eyes a few centimetres apart, turned in slightly.
  camera.views = {View::FromPose({-0.032f, 1.6f, 10.0f}, {0, 0.01f, 0, 1}),
                  View::FromPose({0.032f, 1.6f, 10.0f}, {0, -0.01f, 0, 1})};

  const int boxes = kItems / 4;
  for (int n = 0; n < kItems - boxes; ++n) {
    Light light;
    light.kind = skipAll ? 1 : (n % 3 == 0 ? kLightCone : kLightSphere);
    light.position = {lateral(random), lateral(random), depth(random)};
    light.forward = {unit(random), unit(random), unit(random)};
    light.range = size(random);
    light.coneAngleDegrees = angle(random);
    scene.lights.push_back(light);
  }
  for (int n = 0; n < boxes; ++n) {
    Box box;
    box.center = {lateral(random), lateral(random), depth(random)};
    box.halfSize = {size(random), size(random), size(random)};
    box.rotationKind = Box::Rotation::Quaternion;
    box.quaternion = {unit(random), unit(random), unit(random), unit(random)};
    if (skipAll) {
      // Keep the shape but make every item a skipped light.
      Light light;
      light.kind = 1;
      scene.lights.push_back(light);
    } else {
      scene.boxes.push_back(box);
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

// A box 0.5 to 8 units in half size, turned at random, within the lane scene's volume. Its
// distributions are drawn in the same order as the lane scene's own, so the scene is unchanged.
Box RandomBox(std::mt19937& random) {
  std::uniform_real_distribution<float> lateral(-30.0f, 30.0f);
  std::uniform_real_distribution<float> depth(-80.0f, 5.0f);
  std::uniform_real_distribution<float> size(0.5f, 8.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Box box;
  box.center = {lateral(random), lateral(random), depth(random)};
  box.halfSize = {size(random), size(random), size(random)};
  box.rotationKind = Box::Rotation::Quaternion;
  box.quaternion = {unit(random), unit(random), unit(random), unit(random)};
  return box;
}

// The scene the lane kernels are measured on: two views of 240 x 135 cells, 448 items per view
// (256 spheres, 128 cones of 20 to 120 degrees, 64 boxes), run by the shipped library and by the
// same library with only its scalar routines (first argument 0), on one and two threads.
Scene LaneScene() {
  std::mt19937 random(448);
  std::uniform_real_distribution<float> lateral(-30.0f, 30.0f);
  std::uniform_real_distribution<float> depth(-80.0f, 5.0f);
  std::uniform_real_distribution<float> size(0.5f, 8.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> angle(20.0f, 120.0f);
  Scene scene = BenchScene(false);
  scene.lights.clear();
  scene.boxes.clear();
  for (int n = 0; n < 384; ++n) {
    Light light;
    light.kind = n < 256 ? kLightSphere : kLightCone;
    light.position = {lateral(random), lateral(random), depth(random)};
    light.forward = {unit(random), unit(random), unit(random)};
    light.range = size(random);
    light.coneAngleDegrees = angle(random);
    scene.lights.push_back(light);
  }
  for (int n = 0; n < 64; ++n) scene.boxes.push_back(RandomBox(random));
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
  std::mt19937 random(449);
  Scene scene = BenchScene(false);
  scene.lights.clear();
  scene.boxes.clear();
  for (int n = 0; n < 448; ++n) scene.boxes.push_back(RandomBox(random));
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
