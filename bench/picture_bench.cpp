// What the command's picture costs on a large scene, in one run:
//
//   Draw/N/V    DrawPicture of N random items (three quarters lights, a third of them cones, a
//               quarter turned boxes) seen by V views of a 1920 x 1080 camera with 16-pixel
//               tiles: the cells shaded from the spans and every outline drawn over them
//   Encode/N/V  that picture as PNG bytes
//   Job/N/V     the job itself on the same scene, on two worker threads: the baseline the
//               picture should stay well under
//
// The items lie in front of the camera from 2 to 80 units deep, spread a little beyond the
// screen's edges, as the command's large test scenes are. Items processed are items x views.
// The drawing runs on the two threads of a runtime of its own, so the times are wall-clock times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/instruction_set.h"
#include "footprint/runtime.h"
#include "tools/check/pinned_random.h"
#include "tools/output/span_output.h"
#include "tools/picture/canvas.h"
#include "tools/picture/picture.h"
#include "tools/run/coverage.h"

namespace footprint::tools {
namespace {

runtime::Scene RandomScene(int32_t items, int32_t views) {
  runtime::Scene scene;
  runtime::Camera& camera = scene.camera;
  camera.verticalFovDegrees = 60.0f;
  camera.nearPlane = 0.1f;
  camera.farPlane = 500.0f;
  camera.tileWidth = camera.tileHeight = 16;
  // Two eyes 6 cm apart, or one.
  for (int32_t v = 0; v < views; ++v) {
    const float x = views == 1 ? 0.0f : (v == 0 ? -0.03f : 0.03f);
    camera.views.push_back(runtime::View::FromPose({x, 1.7f, 0.0f}, {0, 0, 0, 1}));
  }
  PinnedRandom random(20261214u);
  auto place = [&] {
    const float z = -random.Uniform(2.0f, 80.0f);
    const float x = random.Uniform(-1.0f, 1.0f) * -z * 1.2f;
    const float y = random.Uniform(-0.7f, 0.7f) * -z;
    return float3{x, y, z};
  };
  const int32_t lights = items * 3 / 4;
  for (int32_t i = 0; i < lights; ++i) {
    runtime::Light light;
    light.position = place();
    light.range = random.Uniform(0.05f, 3.0f);
    if (i % 3 == 0) {
      light.kind = kLightCone;
      light.forward = random.Axis();
      light.coneAngleDegrees = random.Uniform(10.0f, 120.0f);
    }
    scene.lights.push_back(light);
  }
  for (int32_t i = lights; i < items; ++i) {
    runtime::Box box;
    box.center = place();
    box.halfSize = random.Point({0.05f, 0.05f, 0.05f}, {2.0f, 2.0f, 2.0f});
    box.rotationKind = runtime::Box::Rotation::Quaternion;
    box.quaternion = random.Quaternion();
    scene.boxes.push_back(box);
  }
  return scene;
}

// The scene and its spans, made once per shape and kept for the benchmarks that share it.
struct Run {
  runtime::Scene scene;
  SpanTable table;
  int32_t most = 0;  // the command has it from counting the covered cells
};

const Run& RunOf(int32_t items, int32_t views) {
  static std::pair<int64_t, Run*> kept{-1, nullptr};
  const int64_t key = int64_t{items} * 4 + views;
  if (kept.first != key) {
    delete kept.second;
    runtime::Scene scene = RandomScene(items, views);
    runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 2});
    runtime::SceneResult result = rt.RunScene(scene);
    SpanTable table = MakeSpanTable(scene, std::move(result));
    int32_t most = 0;
    for (int32_t v = 0; v < views; ++v)
      most = std::max(most, MeasureCoverage(table.Blocks(), v).most);
    kept = {key, new Run{std::move(scene), std::move(table), most}};
  }
  return *kept.second;
}

int32_t Items(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(0));
}
int32_t Views(const benchmark::State& state) {
  return static_cast<int32_t>(state.range(1));
}

// The drawing's workers: two threads, as the command's demo has by default.
runtime::Runtime& Workers() {
  static runtime::Runtime workers(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 2});
  return workers;
}

void Draw(benchmark::State& state) {
  const Run& run = RunOf(Items(state), Views(state));
  for (auto _ : state) {
    Canvas canvas = DrawPicture(run.scene, run.table.Blocks(), Workers(), run.most);
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
  state.SetItemsProcessed(state.iterations() * Items(state) * Views(state));
}

void Encode(benchmark::State& state) {
  const Run& run = RunOf(Items(state), Views(state));
  const Canvas canvas = DrawPicture(run.scene, run.table.Blocks(), Workers(), run.most);
  for (auto _ : state) {
    std::string bytes = EncodePng(canvas);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * Items(state) * Views(state));
}

void Job(benchmark::State& state) {
  const Run& run = RunOf(Items(state), Views(state));
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 2});
  for (auto _ : state) {
    runtime::SceneResult result = rt.RunScene(run.scene);
    if (!result.report.ok()) state.SkipWithError(result.report.message.c_str());
    benchmark::DoNotOptimize(result.spans.data());
  }
  state.SetItemsProcessed(state.iterations() * Items(state) * Views(state));
}

// Each shape's benchmarks run together, so that its scene is made once.
void Shapes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"items", "views"})
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime();
}

BENCHMARK(Job)->Apply(Shapes)->Args({200000, 2});
BENCHMARK(Draw)->Apply(Shapes)->Args({200000, 2});
BENCHMARK(Encode)->Apply(Shapes)->Args({200000, 2});
BENCHMARK(Job)->Apply(Shapes)->Args({200000, 1});
BENCHMARK(Draw)->Apply(Shapes)->Args({200000, 1});
BENCHMARK(Encode)->Apply(Shapes)->Args({200000, 1});

}  // namespace
}  // namespace footprint::tools

int main(int argc, char** argv) {
  // The picture draws in the lanes the command chooses for this processor.
  footprint::SelectInstructionSet();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
