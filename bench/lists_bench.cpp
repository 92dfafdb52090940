// What tile and cluster lists cost and what they buy, on the demo scene (the night street in
// stereo, 273 items on a 240 x 135 grid per eye), in one run:
//
//   Job/T            the job alone, on T worker threads: the baseline
//   TileLists/T      both views' spans turned into offset tables and item lists, into the same
//                    lists every time, as a renderer would from frame to frame
//   TileMasks/T      the same as one bit mask per tile
//   Clusters/S/T/R   the clustered run: S depth slices spaced exponentially from near to far,
//                    each slice run for only the items that can reach it, its spans turned into
//                    lists (S = 1 is the job plus lists);
//                    R = 1 runs into the same ClusterResult every time, as a renderer would from
//                    frame to frame, R = 0 into a new one, whose memory is fresh
//
// The CPU column is the whole process's CPU time, the workers' included: on a shared machine it
// is steadier than the wall-clock time, and it is what the ratios should be taken from.
//
// Counters say what the lists buy a renderer in shading work: `items_per_tile` (and
// `items_per_cluster`) is the average list length over every tile (cluster) of both views, and
// `rect_items_per_tile` (`rect_items_per_cluster`) the same for the lists a renderer gets from
// each item's projected bounding rectangle, which is what tiles are binned by without row
// spans. `rect_missed` counts tiles (per tile of the grid) that footprint lists and the
// rectangle does not: cells footprint's conservative row lines add beyond the exact image.
//
// The rectangle is tools/run/ball_bounds.h's BallTiles: each item's bounding ball, its image cut
// to the view's or slice's depths, as tight as a rectangle of a ball gets.
//
//   Froxels/S        the peer method on the same scene and grid: froxels (tile x slice) tested
//                    against each item's bounding sphere in single precision, as clustered
//                    renderers commonly bin lights, lists built the same way; its
//                    `items_per_cluster` sits beside the clustered run's
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "footprint/runtime.h"
#include "footprint/tile_lists.h"
#include "tools/run/ball_bounds.h"
#include "tools/scene/demo_scene.h"

namespace footprint::runtime {
namespace {

const Scene& DemoScene() {
  static const Scene scene = tools::MakeDemoScene(tools::DemoCamera::StereoPair, nullptr);
  return scene;
}

// ---- Rectangles and froxels -----------------------------------------------------------------

// Every item's rectangle in one view over depths [n, f], items numbered as the job numbers them.
std::vector<tools::TileRect> Rectangles(const Scene& scene, int32_t view, double n, double f) {
  const GridMapping grid = DeriveGridMapping(scene.camera);
  const View& v = scene.camera.views[static_cast<size_t>(view)];
  const float4x4 m = v.fromPose ? WorldToViewFromPose(v.position, v.orientation) : v.worldToView;
  std::vector<tools::TileRect> rects;
  for (const Light& light : scene.lights) {
    rects.push_back(tools::BallTiles(grid, scene.camera.projection, tools::BallOf(m, light), n, f));
  }
  for (const Box& box : scene.boxes) {
    rects.push_back(tools::BallTiles(grid, scene.camera.projection, tools::BallOf(m, box), n, f));
  }
  return rects;
}

// The peer method: froxels (a tile's frustum cut to a slice's depths) tested against each item's
// bounding sphere in single precision, plane by plane, the way clustered renderers commonly bin
// lights. The tests are separable: a sphere passes a froxel when it lies within its radius of
// the inside of the tile's two row planes, its two column planes (planes through the eye) and
// the slice's two depth planes, so each item's froxels in a slice are the rows that pass times
// the columns that pass. The lists are built as ours are: counts, offsets, items.
struct Froxelizer {
  int32_t columns = 0, rows = 0, slices = 0, views = 0;
  std::vector<float> boundaries;
  // Per row line k and column line c: the plane's unit normal (0, 1, -y) or (1, 0, -x) scaled,
  // for the signed distance (lateral - slope x depth) / sqrt(1 + slope^2).
  std::vector<float> rowSlope, rowScale, columnSlope, columnScale;
  std::vector<std::vector<tools::ViewBall>> balls;  // per view
  std::vector<uint32_t> offsets, items;

  Froxelizer(const Scene& scene, int32_t sliceCount) {
    const GridMapping g = DeriveGridMapping(scene.camera);
    columns = g.columns;
    rows = g.rows;
    slices = sliceCount;
    boundaries = SliceBoundaries(scene.camera.nearPlane, scene.camera.farPlane, slices);
    for (int32_t k = 0; k <= rows; ++k) {
      const float y =
          g.viewBottom + (static_cast<float>(k) * g.rowStep) * (g.viewTop - g.viewBottom);
      rowSlope.push_back(y);
      rowScale.push_back(1.0f / std::sqrt(1.0f + y * y));
    }
    for (int32_t c = 0; c <= columns; ++c) {
      const float x =
          (static_cast<float>(c) / g.gridScale.x - g.viewScaleOffset.z) / g.viewScaleOffset.x;
      columnSlope.push_back(x);
      columnScale.push_back(1.0f / std::sqrt(1.0f + x * x));
    }
    for (const View& v : scene.camera.views) {
      const float4x4 m =
          v.fromPose ? WorldToViewFromPose(v.position, v.orientation) : v.worldToView;
      std::vector<tools::ViewBall>& view = balls.emplace_back();
      for (const Light& light : scene.lights) view.push_back(tools::BallOf(m, light));
      for (const Box& box : scene.boxes) view.push_back(tools::BallOf(m, box));
    }
    views = static_cast<int32_t>(balls.size());
  }

  // The lines (row or column) whose planes a sphere at (lateral, depth) of radius r lies within
  // r of the inside of: cells first to last, where cell i lies between lines i and i + 1.
  static void Cells(const std::vector<float>& slope, const std::vector<float>& scale, float lateral,
                    float depth, float r, int32_t& first, int32_t& last) {
    const int32_t count = static_cast<int32_t>(slope.size()) - 1;
    first = count;
    last = -1;
    for (int32_t i = 0; i < count; ++i) {
      const float below =
          (lateral - slope[static_cast<size_t>(i)] * depth) * scale[static_cast<size_t>(i)];
      const float above =
          (lateral - slope[static_cast<size_t>(i) + 1] * depth) * scale[static_cast<size_t>(i) + 1];
      if (below >= -r && above <= r) {
        first = std::min(first, i);
        last = i;
      }
    }
  }

  template <typename Visit>
  void ForEachFroxelRun(const Visit& visit) const {
    for (int32_t v = 0; v < views; ++v) {
      for (size_t item = 0; item < balls[static_cast<size_t>(v)].size(); ++item) {
        const tools::ViewBall& b = balls[static_cast<size_t>(v)][item];
        if (!b.present) continue;
        const float x = static_cast<float>(b.x), y = static_cast<float>(b.y),
                    d = static_cast<float>(b.depth), r = static_cast<float>(b.radius);
        int32_t c0, c1, r0, r1;
        Cells(columnSlope, columnScale, x, d, r, c0, c1);
        Cells(rowSlope, rowScale, y, d, r, r0, r1);
        if (c0 > c1 || r0 > r1) continue;
        for (int32_t s = 0; s < slices; ++s) {
          if (d + r < boundaries[static_cast<size_t>(s)] ||
              d - r > boundaries[static_cast<size_t>(s) + 1]) {
            continue;
          }
          for (int32_t row = r0; row <= r1; ++row) {
            const size_t base =
                ((static_cast<size_t>(v) * slices + s) * rows + row) * static_cast<size_t>(columns);
            visit(base + static_cast<size_t>(c0), base + static_cast<size_t>(c1),
                  static_cast<uint32_t>(item));
          }
        }
      }
    }
  }

  void Build() {
    const size_t froxels = static_cast<size_t>(views) * slices * rows * columns;
    offsets.assign(froxels + 1, 0);
    ForEachFroxelRun([&](size_t first, size_t last, uint32_t) {
      for (size_t f = first; f <= last; ++f) ++offsets[f + 1];
    });
    uint32_t total = 0;
    for (size_t f = 0; f < froxels; ++f) {
      const uint32_t count = offsets[f + 1];
      offsets[f + 1] = total;
      total += count;
    }
    items.resize(total);
    ForEachFroxelRun([&](size_t first, size_t last, uint32_t item) {
      for (size_t f = first; f <= last; ++f) items[offsets[f + 1]++] = item;
    });
  }
};

// ---- Benchmarks ----------------------------------------------------------------------------

void Job(benchmark::State& state) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = int(state.range(0))});
  SceneJob built = BuildSceneJob(DemoScene());
  for (auto _ : state) {
    const RunReport report = runtime.Run(built.job, built.viewCount);
    if (!report.ok()) state.SkipWithError(report.message.c_str());
    benchmark::DoNotOptimize(built.spans.data());
  }
  state.SetItemsProcessed(state.iterations() * built.viewCount * built.job.itemsPerView);
}

void TileListsBench(benchmark::State& state) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = int(state.range(0))});
  const Scene& scene = DemoScene();
  SceneJob built = BuildSceneJob(scene);
  if (!runtime.Run(built.job, built.viewCount).ok()) state.SkipWithError("the job failed");
  const SpanView spans(built.spans, LayoutOf(built.job, built.viewCount));
  std::vector<TileLists> kept(static_cast<size_t>(built.viewCount));
  for (auto _ : state) {
    for (int32_t v = 0; v < built.viewCount; ++v) {
      BuildTileLists(runtime, spans, v, kept[static_cast<size_t>(v)]);
      benchmark::DoNotOptimize(kept[static_cast<size_t>(v)].items.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * built.viewCount * built.job.itemsPerView);

  int64_t entries = 0, rectEntries = 0, missed = 0;
  for (int32_t v = 0; v < built.viewCount; ++v) {
    const TileLists lists = BuildTileLists(runtime, spans, v);
    entries += static_cast<int64_t>(lists.items.size());
    const std::vector<tools::TileRect> rects =
        Rectangles(scene, v, scene.camera.nearPlane, scene.camera.farPlane);
    for (const tools::TileRect& r : rects) rectEntries += r.Area();
    for (int32_t row = 0; row < lists.rows; ++row) {
      for (int32_t c = 0; c < lists.columns; ++c) {
        for (uint32_t item : lists.Tile(c, row)) {
          const tools::TileRect& r = rects[item];
          missed += c < r.x0 || c > r.x1 || row < r.y0 || row > r.y1 ? 1 : 0;
        }
      }
    }
  }
  const double tiles = double(built.viewCount) * built.job.gridSize.x * built.job.gridSize.y;
  state.counters["items_per_tile"] = double(entries) / tiles;
  state.counters["rect_items_per_tile"] = double(rectEntries) / tiles;
  state.counters["rect_missed"] = double(missed) / tiles;
}

void TileMasksBench(benchmark::State& state) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = int(state.range(0))});
  SceneJob built = BuildSceneJob(DemoScene());
  if (!runtime.Run(built.job, built.viewCount).ok()) state.SkipWithError("the job failed");
  const SpanView spans(built.spans, LayoutOf(built.job, built.viewCount));
  std::vector<TileMasks> masks(static_cast<size_t>(built.viewCount));
  for (auto _ : state) {
    for (int32_t v = 0; v < built.viewCount; ++v) {
      BuildTileMasks(runtime, spans, v, masks[static_cast<size_t>(v)]);
      benchmark::DoNotOptimize(masks[static_cast<size_t>(v)].words.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * built.viewCount * built.job.itemsPerView);
}

void Clusters(benchmark::State& state) {
  const int32_t slices = static_cast<int32_t>(state.range(0));
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = int(state.range(1))});
  const Scene& scene = DemoScene();
  const ClusterOptions options{.slices = slices};
  const bool reuse = state.range(2) != 0;
  ClusterResult kept;
  for (auto _ : state) {
    ClusterResult fresh;
    ClusterResult& result = reuse ? kept : fresh;
    RunClusters(runtime, scene, options, result);
    if (!result.ok()) state.SkipWithError(result.report.message.c_str());
    benchmark::DoNotOptimize(result.lists.data());
  }
  const SceneJob built = BuildSceneJob(scene);
  state.SetItemsProcessed(state.iterations() * built.viewCount * built.job.itemsPerView * slices);

  const ClusterResult result = RunClusters(runtime, scene, options);
  int64_t entries = 0, rectEntries = 0;
  for (const TileLists& l : result.lists) entries += static_cast<int64_t>(l.items.size());
  for (int32_t v = 0; v < result.viewCount; ++v) {
    for (int32_t s = 0; s < slices; ++s) {
      for (const tools::TileRect& r :
           Rectangles(scene, v, result.boundaries[size_t(s)], result.boundaries[size_t(s) + 1])) {
        rectEntries += r.Area();
      }
    }
  }
  const double clusters = double(result.viewCount) * slices * result.columns * result.rows;
  state.counters["items_per_cluster"] = double(entries) / clusters;
  state.counters["rect_items_per_cluster"] = double(rectEntries) / clusters;
}

void Froxels(benchmark::State& state) {
  const int32_t slices = static_cast<int32_t>(state.range(0));
  Froxelizer froxels(DemoScene(), slices);
  for (auto _ : state) {
    froxels.Build();
    benchmark::DoNotOptimize(froxels.items.data());
  }
  state.SetItemsProcessed(state.iterations() * froxels.views *
                          static_cast<int64_t>(froxels.balls[0].size()) * slices);
  state.counters["items_per_cluster"] =
      double(froxels.items.size()) /
      (double(froxels.views) * slices * froxels.columns * froxels.rows);
}

BENCHMARK(Job)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(TileListsBench)
    ->Name("TileLists")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(TileMasksBench)
    ->Name("TileMasks")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(Clusters)
    ->ArgNames({"slices", "threads", "reuse"})
    ->ArgsProduct({{1, 16, 32}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(Froxels)
    ->ArgName("slices")
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace footprint::runtime

BENCHMARK_MAIN();
