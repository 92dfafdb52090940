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
// The rectangle is conservative and as tight as a rectangle of a ball gets. Each item is taken
// as a ball: a sphere light as itself; a cone as the smallest ball around its spherical sector
// (up to a half angle of 45 degrees the ball through the apex and the base circle, beyond it
// the ball on the base circle, past 90 degrees the light's own ball); a box as the ball through
// its corners. The ball's image, cut to the depth range [near, far] of the view or slice, is
// bounded along x and along y separately: in the plane of that axis and depth the ball is a
// disk, and the extremes of (lateral / depth) over the disk cut by the two depth planes lie at
// the points where lines from the eye touch the disk (if those lie between the planes) or at
// the ends of the chords the planes cut. All of it in double precision, widened by a millionth
// of a tile before the tiles are taken, so rounding cannot make it miss a tile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "footprint/runtime.h"
#include "footprint/tile_lists.h"
#include "tools/scene/demo_scene.h"

namespace footprint::runtime {
namespace {

const Scene& DemoScene() {
  static const Scene scene = tools::MakeDemoScene(tools::DemoCamera::StereoPair, nullptr);
  return scene;
}

// ---- Projected bounding rectangles ---------------------------------------------------------

struct Ball {
  double x, y, depth, radius;  // view space, depth along -z
  bool present;
};

struct Point {
  double x, y, z;
};

Point Transform(const float4x4& m, float3 p, double w) {
  return {double{m.c0.x} * p.x + double{m.c1.x} * p.y + double{m.c2.x} * p.z + double{m.c3.x} * w,
          double{m.c0.y} * p.x + double{m.c1.y} * p.y + double{m.c2.y} * p.z + double{m.c3.y} * w,
          double{m.c0.z} * p.x + double{m.c1.z} * p.y + double{m.c2.z} * p.z + double{m.c3.z} * w};
}

Ball ViewBall(const float4x4& worldToView, const Light& light) {
  if (light.kind != kLightCone && light.kind != kLightSphere) return {0, 0, 0, 0, false};
  const Point apex = Transform(worldToView, light.position, 1.0);
  double radius = light.range, along = 0.0;
  if (light.kind == kLightCone) {
    const double half = 0.5 * double{light.coneAngleDegrees} * 3.14159265358979323846 / 180.0;
    const double c = std::cos(half);
    if (c >= std::sqrt(0.5)) {
      radius = light.range / (2.0 * c);
      along = radius;
    } else if (c > 0.0) {
      radius = light.range * std::sin(half);
      along = light.range * c;
    }
  }
  Point axis = Transform(worldToView, light.forward, 0.0);
  const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  if (along != 0.0 && length > 0.0) {
    axis = {axis.x / length, axis.y / length, axis.z / length};
    return {apex.x + axis.x * along, apex.y + axis.y * along, -(apex.z + axis.z * along), radius,
            true};
  }
  return {apex.x, apex.y, -apex.z, light.range, true};
}

Ball ViewBall(const float4x4& worldToView, const Box& box) {
  const Point c = Transform(worldToView, box.center, 1.0);
  const double h =
      std::sqrt(double{box.halfSize.x} * box.halfSize.x + double{box.halfSize.y} * box.halfSize.y +
                double{box.halfSize.z} * box.halfSize.z);
  return {c.x, c.y, -c.z, h, true};
}

// The range of lateral / depth over the disk of centre (c, d) and radius r cut to depths
// [n, f]; false when the cut is empty.
bool SlopeRange(double c, double d, double r, double n, double f, double& lo, double& hi) {
  if (d + r < n || d - r > f) return false;
  lo = INFINITY;
  hi = -INFINITY;
  auto take = [&](double slope) {
    lo = std::min(lo, slope);
    hi = std::max(hi, slope);
  };
  for (double plane : {n, f}) {
    const double k2 = r * r - (plane - d) * (plane - d);
    if (k2 >= 0.0) {
      take((c - std::sqrt(k2)) / plane);
      take((c + std::sqrt(k2)) / plane);
    }
  }
  // Tangent lines lateral = s depth: (c - s d)^2 = r^2 (1 + s^2).
  const double a = d * d - r * r, b = -2.0 * c * d, k = c * c - r * r;
  const double disc = r * r * (c * c + d * d - r * r);
  std::vector<double> roots;
  if (a != 0.0 && disc >= 0.0) {
    roots = {(c * d - std::sqrt(disc)) / a, (c * d + std::sqrt(disc)) / a};
  } else if (a == 0.0 && b != 0.0) {
    roots = {-k / b};
  }
  for (double s : roots) {
    const double touch = (c * s + d) / (1.0 + s * s);  // depth of the tangent point
    if (touch >= n && touch <= f) take(s);
  }
  return lo <= hi;
}

struct TileRect {
  int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};

TileRect Rectangle(const FootprintJob& job, int32_t view, const Ball& ball, double n, double f) {
  constexpr TileRect kNone{0, -1, 0, -1};
  double xlo, xhi, ylo, yhi;
  if (!ball.present || !SlopeRange(ball.x, ball.depth, ball.radius, n, f, xlo, xhi) ||
      !SlopeRange(ball.y, ball.depth, ball.radius, n, f, ylo, yhi)) {
    return kNone;
  }
  const float4 so = job.viewScaleOffset[view];
  auto cell = [](double g, double margin, int32_t count) {
    return static_cast<int32_t>(std::clamp(std::floor(g + margin), -1.0, double(count)));
  };
  const double gx0 = job.gridScale.x * (xlo * so.x + so.z),
               gx1 = job.gridScale.x * (xhi * so.x + so.z);
  const double gy0 = job.gridScale.y * (ylo * so.y + so.w),
               gy1 = job.gridScale.y * (yhi * so.y + so.w);
  TileRect t{cell(gx0, -1e-6, job.gridSize.x), cell(gx1, 1e-6, job.gridSize.x),
             cell(gy0, -1e-6, job.gridSize.y), cell(gy1, 1e-6, job.gridSize.y)};
  t.x0 = std::max(t.x0, 0);
  t.y0 = std::max(t.y0, 0);
  t.x1 = std::min(t.x1, job.gridSize.x - 1);
  t.y1 = std::min(t.y1, job.gridSize.y - 1);
  return t;
}

int64_t Area(const TileRect& t) {
  return t.x0 > t.x1 || t.y0 > t.y1 ? 0 : int64_t{t.x1 - t.x0 + 1} * (t.y1 - t.y0 + 1);
}

// Every item's rectangle in one view over depths [n, f], items numbered as the job numbers them.
std::vector<TileRect> Rectangles(const SceneJob& built, const Scene& scene, int32_t view, double n,
                                 double f) {
  const float4x4& m = built.job.worldToView[view];
  std::vector<TileRect> rects;
  for (const Light& light : scene.lights) {
    rects.push_back(Rectangle(built.job, view, ViewBall(m, light), n, f));
  }
  for (const Box& box : scene.boxes) {
    rects.push_back(Rectangle(built.job, view, ViewBall(m, box), n, f));
  }
  return rects;
}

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
  std::vector<TileLists> lists(static_cast<size_t>(built.viewCount));
  for (auto _ : state) {
    for (int32_t v = 0; v < built.viewCount; ++v) {
      BuildTileLists(runtime, spans, v, lists[static_cast<size_t>(v)]);
      benchmark::DoNotOptimize(lists[static_cast<size_t>(v)].items.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * built.viewCount * built.job.itemsPerView);

  int64_t entries = 0, rectEntries = 0, missed = 0;
  for (int32_t v = 0; v < built.viewCount; ++v) {
    const TileLists viewLists = BuildTileLists(runtime, spans, v);
    entries += static_cast<int64_t>(viewLists.items.size());
    const std::vector<TileRect> rects =
        Rectangles(built, scene, v, scene.camera.nearPlane, scene.camera.farPlane);
    for (const TileRect& r : rects) rectEntries += Area(r);
    for (int32_t row = 0; row < viewLists.rows; ++row) {
      for (int32_t c = 0; c < viewLists.columns; ++c) {
        for (uint32_t item : viewLists.Tile(c, row)) {
          const TileRect& r = rects[item];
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
      for (const TileRect& r : Rectangles(built, scene, v, result.boundaries[size_t(s)],
                                          result.boundaries[size_t(s) + 1])) {
        rectEntries += Area(r);
      }
    }
  }
  const double clusters = double(result.viewCount) * slices * result.columns * result.rows;
  state.counters["items_per_cluster"] = double(entries) / clusters;
  state.counters["rect_items_per_cluster"] = double(rectEntries) / clusters;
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

}  // namespace
}  // namespace footprint::runtime

BENCHMARK_MAIN();
