// Cost per box of FootprintBox, called directly on one index per box, under a perspective view
// (vertical field of view 60 degrees, aspect 16:9) on three grid sizes. The host is the plain
// in-process one (tests/support/plain_host.h): malloc and free behind the temporary allocator,
// constant handles, and a rotation service that returns the quaternion the bench stored in the
// matrix's first column.
// The baseline is the three temporary arrays alone, taken and given back as for one box.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_scenes.h"
#include "boxes/footprint_box.h"
#include "core/host_services.h"
#include "core/temp_array.h"
#include "support/plain_host.h"

namespace footprint {
namespace {

constexpr int kBoxCount = 1024;

struct Scene {
  FootprintJob job{};
  std::vector<BoxRecord> boxes;
  std::vector<RowSpan> spans;
};

Scene MakeScene(int32_t columns, int32_t rows) {
  Scene s;
  const float halfHeight = bench::TanHalfFov();
  const float halfWidth = halfHeight * bench::kAspect;

  tools::PinnedRandom random(12345u);
  s.boxes.resize(kBoxCount);
  for (BoxRecord& box : s.boxes) {
    std::memset(&box, 0, sizeof box);
    const float depth = random.Uniform(1.0f, 60.0f);
    box.center.x = random.Uniform(-1.0f, 1.0f) * halfWidth * 1.2f * depth;
    box.center.y = random.Uniform(-1.0f, 1.0f) * halfHeight * 1.2f * depth;
    box.center.z = -depth;
    box.extents = random.Point({0.1f, 0.1f, 0.1f}, {3.0f, 3.0f, 3.0f});
    box.localToWorld.c0 = random.UnitQuaternion();
  }

  s.job = bench::PerspectiveCameraJob(columns, rows, 100.0f);
  FootprintJob& job = s.job;
  job.boxes.buffer = s.boxes.data();
  job.boxRotationFromMatrix = 1;
  job.itemsPerView = kBoxCount;
  s.spans.assign(static_cast<size_t>(kBoxCount) * static_cast<size_t>(rows + 1), kEmptySpan);
  job.spans.buffer = s.spans.data();
  return s;
}

void BM_FootprintBox(benchmark::State& state) {
  bench::UseInstructionSet(state);
  const testing::PlainHost host;
  Scene s = MakeScene(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  FootprintJob& job = s.job;
  for (auto _ : state) {
    for (int32_t item = 0; item < kBoxCount; ++item) {
      // The driver's per-index set-up, minus the block reset: spans only ever widen, so the
      // work per box does not depend on what the block held.
      job.spanBase = item * job.spansPerItem;
      job.rowMin = kEmptyFirst;
      job.rowMax = kEmptyLast;
      FootprintBox(job, item);
    }
    benchmark::DoNotOptimize(s.spans.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_FootprintBox)->Apply(bench::CameraGridsAndScalar);

void BM_TempArraysOnly(benchmark::State& state) {
  const testing::PlainHost host;
  for (auto _ : state) {
    for (int32_t n = 0; n < kBoxCount; ++n) {
      ArrayDescriptor corners = AllocateTemp(8, 12);
      ArrayDescriptor clip = AllocateTemp(32, 8);
      ArrayDescriptor hull = AllocateTemp(8, 8);
      benchmark::DoNotOptimize(hull.buffer);
      Dispose(hull);
      Dispose(clip);
      Dispose(corners);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBoxCount);
}
BENCHMARK(BM_TempArraysOnly);

}  // namespace
}  // namespace footprint
