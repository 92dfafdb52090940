// Footprint against the two ways of binning a light into screen cells that come to mind first,
// on the same random lights and grids as lights_bench, in one run:
//
//   footprint   FootprintPerspectiveLight, after the driver's per-index block reset
//   per_tile    every cell's frustum (its four side planes through the eye, and the near and far
//               planes) tested against the light's ball: O(cells) per light
//   rectangle   the screen rectangle bounding the ball's projection, every row of it filled with
//               the same columns: O(rows) per light, no per-row shape at all
//
// All three write the same block (row range in element 0, one column span per row) after the
// same reset, so the time per light compares the routines alone. The counters say what each one
// buys: `cells` is the average number of grid cells a light covers (spans cut to the grid), and
// `missed` the average number of cells footprint covers that the method leaves out, which is
// zero for a conservative method.
//
// Testing a ball against a cell's planes one at a time rejects a cell only when the ball lies
// wholly beyond one plane. The side planes are shared by whole columns and rows, so the cells
// that pass are exactly the columns that pass times the rows that pass: the rectangle of the
// tangent planes, at the cost of every cell (a little wider than `rectangle` where that one cuts
// the ball at the near plane). The ball's image is an ellipse (or the near plane's cut of it),
// which only footprint follows row by row.
//
// A cone enters the two alternatives as the smallest ball around its spherical sector: testing
// a cone against a cell's planes exactly is a different and much larger piece of code, and the
// ball is what that first version would use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_scenes.h"
#include "core/marking.h"
#include "footprint/footprint.h"
#include "lights/footprint_light.h"
#include "lights/light_math.h"

namespace footprint {
namespace {

constexpr int32_t kLightCount = 1024;

struct Ball {
  float3 centre;  // view space: the eye at the origin, looking along -z
  float radius;
};

// The light's ball in view space. For a cone of half angle h and range R, along its axis a from
// the apex: up to 45 degrees the smallest ball holds the apex and the base circle at equal
// distance, centre a R / (2 cos h); beyond that it is the ball on the base circle, centre
// a R cos h and radius R sin h, which also holds the apex and the cap; past 90 degrees the
// light's own ball.
Ball ViewBall(const FootprintJob& job, const LightRecord& light) {
  const float4x4& m = job.worldToView[job.viewIndex];
  const float3 apex = TransformPoint(m, light.position);
  if (light.kind != kLightCone) return {apex, light.range};
  const float3 axis = Normalize(TransformDirection(m, light.forward));
  const float halfAngle = HalfAngleRadians(light.coneAngle);
  const float cosHalf = CosF(halfAngle);
  if (cosHalf >= 0.70710678f) {
    const float radius = light.range / (2.0f * cosHalf);
    return {apex + axis * radius, radius};
  }
  if (cosHalf > 0.0f) return {apex + axis * (light.range * cosHalf), light.range * SinF(halfAngle)};
  return {apex, light.range};
}

// The part of the ball between the near and far planes is empty.
bool OutsideDepthRange(const FootprintJob& job, const Ball& ball) {
  const float depth = -ball.centre.z;
  return depth + ball.radius < job.nearPlane || depth - ball.radius > job.farPlane;
}

// View-plane x of column line k, the left edge of column k: the grid mapping run backwards.
float ColumnLineX(const FootprintJob& job, int32_t k) {
  const float4 so = job.viewScaleOffset[job.viewIndex];
  return ((static_cast<float>(k) / job.gridScale.x) - so.z) / so.x;
}

// ---- Per-cell frustum test ----------------------------------------------------------------

// Inward unit normals of a cell's four side planes. Each plane holds the eye, so a point X is on
// the inner side when n . X >= 0, and a ball reaches in when n . centre >= -radius.
struct CellFrustum {
  float3 left, right, bottom, top;
};

// The plane through the eye and the view-plane line x = xk holds (xk t, y, -t) for all t, y;
// (1, 0, xk) is at right angles to both directions and points to larger x.
float3 ColumnPlane(float x) {
  return Normalize(float3{1.0f, 0.0f, x});
}
float3 RowPlane(float y) {
  return Normalize(float3{0.0f, 1.0f, y});
}

// Built once per camera, as an engine builds its cell frusta once per frame.
std::vector<CellFrustum> CellFrusta(const FootprintJob& job) {
  const int32_t columns = job.gridSize.x;
  const int32_t rows = job.gridSize.y;
  std::vector<CellFrustum> cells;
  cells.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
  for (int32_t row = 0; row < rows; ++row) {
    const float3 bottom = RowPlane(RowLineY(job, row));
    const float3 top = -RowPlane(RowLineY(job, row + 1));
    for (int32_t column = 0; column < columns; ++column) {
      cells.push_back({ColumnPlane(ColumnLineX(job, column)),
                       -ColumnPlane(ColumnLineX(job, column + 1)), bottom, top});
    }
  }
  return cells;
}

bool BallReachesCell(const CellFrustum& cell, const Ball& ball) {
  const float reach = -ball.radius;
  return Dot(cell.left, ball.centre) >= reach && Dot(cell.right, ball.centre) >= reach &&
         Dot(cell.bottom, ball.centre) >= reach && Dot(cell.top, ball.centre) >= reach;
}

// The near and far planes are the same for every cell, so they are tested once per light.
void PerTileLight(FootprintJob& job, const std::vector<CellFrustum>& frusta, int32_t item) {
  const LightRecord& light = static_cast<const LightRecord*>(job.lights.buffer)[item];
  const Ball ball = ViewBall(job, light);
  if (OutsideDepthRange(job, ball)) return;

  RowSpan* block = SpanBlock(job);
  const int32_t columns = job.gridSize.x;
  const int32_t rows = job.gridSize.y;
  const CellFrustum* cell = frusta.data();
  RowSpan rowRange = kEmptySpan;
  for (int32_t row = 0; row < rows; ++row) {
    RowSpan span = kEmptySpan;
    for (int32_t column = 0; column < columns; ++column, ++cell) {
      if (BallReachesCell(*cell, ball)) WidenSpan(span, column);
    }
    if (span.first <= span.last) {
      block[1 + row] = span;
      WidenSpan(rowRange, row);
    }
  }
  block[0] = rowRange;
}

// ---- Projected bounding rectangle ---------------------------------------------------------

struct Interval {
  float lower, upper;
};

// The view-plane interval of the ball's image along one axis, from the ball's circle in the
// plane of that axis and the depth axis: the lines from the eye that touch the circle touch it
// at the centre turned by -+theta (sin theta = r / |c|) and shortened by cos theta. Where such a
// point lies nearer than the near plane, or the eye is inside the ball, the near plane's section
// of the ball at centre +- k bounds the image instead.
Interval ProjectedInterval(float lateral, float z, float radius, float nearZ) {
  const float length2 = (lateral * lateral) + (z * z);
  const float tangent2 = length2 - (radius * radius);
  const bool eyeInside = tangent2 <= 0.0f;
  const bool crossesNear = z + radius >= nearZ;
  const float k = std::sqrt((radius * radius) - ((z - nearZ) * (z - nearZ)));

  float cosTheta = 0.0f;
  float sinTheta = 0.0f;
  if (!eyeInside) {
    const float length = std::sqrt(length2);
    cosTheta = std::sqrt(tangent2) / length;
    sinTheta = radius / length;
  }
  float bound[2];
  for (int side = 0; side < 2; ++side) {
    // side 0 turns the centre towards larger lateral view-plane values, side 1 towards smaller.
    const float s = side == 0 ? sinTheta : -sinTheta;
    float pl = ((lateral * cosTheta) - (z * s)) * cosTheta;
    float pz = ((lateral * s) + (z * cosTheta)) * cosTheta;
    if (crossesNear && (eyeInside || pz > nearZ)) {
      pl = side == 0 ? lateral + k : lateral - k;
      pz = nearZ;
    }
    bound[side] = pl / -pz;
  }
  return {bound[1], bound[0]};
}

// Cells [first, last] an interval of grid coordinates covers, cut to [0, count - 1].
RowSpan CellRange(float lower, float upper, int32_t count) {
  int32_t first = ClampedCell(lower, count);
  int32_t last = ClampedCell(upper, count);
  first = first > 0 ? first : 0;
  last = last < count - 1 ? last : count - 1;
  if (first > last) return kEmptySpan;
  return {static_cast<int16_t>(first), static_cast<int16_t>(last)};
}

void RectangleLight(FootprintJob& job, int32_t item) {
  const LightRecord& light = static_cast<const LightRecord*>(job.lights.buffer)[item];
  const Ball ball = ViewBall(job, light);
  if (OutsideDepthRange(job, ball)) return;

  const float nearZ = -job.nearPlane;
  const Interval x = ProjectedInterval(ball.centre.x, ball.centre.z, ball.radius, nearZ);
  const Interval y = ProjectedInterval(ball.centre.y, ball.centre.z, ball.radius, nearZ);
  const float4 so = job.viewScaleOffset[job.viewIndex];
  const RowSpan columns = CellRange(job.gridScale.x * ((x.lower * so.x) + so.z),
                                    job.gridScale.x * ((x.upper * so.x) + so.z), job.gridSize.x);
  const RowSpan rows = CellRange(job.gridScale.y * ((y.lower * so.y) + so.w),
                                 job.gridScale.y * ((y.upper * so.y) + so.w), job.gridSize.y);
  if (columns.first > columns.last || rows.first > rows.last) return;

  RowSpan* block = SpanBlock(job);
  for (int32_t row = rows.first; row <= rows.last; ++row) block[1 + row] = columns;
  block[0] = rows;
}

// ---- The benchmark ------------------------------------------------------------------------

enum class Method { kFootprint, kPerTile, kRectangle };

struct Scene {
  bench::CameraLights camera;
  std::vector<CellFrustum> frusta;

  Scene(int32_t columns, int32_t rows, int32_t kind)
      : camera(columns, rows, kind, kLightCount), frusta(CellFrusta(camera.job)) {}

  void RunIndex(Method method, int32_t item) {
    FootprintJob& job = camera.job;
    bench::ResetIndex(job, item);
    switch (method) {
      case Method::kFootprint:
        FootprintPerspectiveLight(job, item);
        break;
      case Method::kPerTile:
        PerTileLight(job, frusta, item);
        break;
      case Method::kRectangle:
        RectangleLight(job, item);
        break;
    }
  }

  void RunAll(Method method) {
    for (int32_t item = 0; item < kLightCount; ++item) RunIndex(method, item);
  }
};

// Cells of `reference` that `block` leaves out, over the grid's columns.
int64_t MissedCells(const RowSpan* reference, const RowSpan* block, int32_t columns) {
  int64_t missed = 0;
  for (int32_t row = reference[0].first; row <= reference[0].last; ++row) {
    const RowSpan want = reference[1 + row];
    const int32_t first = want.first > 0 ? want.first : 0;
    const int32_t last = want.last < columns - 1 ? want.last : columns - 1;
    if (last < first) continue;
    int32_t covered = 0;
    if (row >= block[0].first && row <= block[0].last) {
      const RowSpan have = block[1 + row];
      const int32_t from = have.first > first ? have.first : first;
      const int32_t to = have.last < last ? have.last : last;
      covered = to >= from ? to - from + 1 : 0;
    }
    missed += (last - first + 1) - covered;
  }
  return missed;
}

void Lights(benchmark::State& state, int32_t kind, Method method) {
  SelectInstructionSet();
  const int32_t columns = static_cast<int32_t>(state.range(0));
  Scene scene(columns, static_cast<int32_t>(state.range(1)), kind);
  for (auto _ : state) {
    scene.RunAll(method);
    benchmark::DoNotOptimize(scene.camera.spans.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLightCount);

  scene.RunAll(method);
  const std::vector<RowSpan> spans = scene.camera.spans;
  scene.RunAll(Method::kFootprint);
  int64_t cells = 0;
  int64_t missed = 0;
  for (int32_t item = 0; item < kLightCount; ++item) {
    const RowSpan* block = spans.data() + static_cast<size_t>(item) *
                                              static_cast<size_t>(scene.camera.job.spansPerItem);
    cells += bench::CoveredCells(block, columns);
    missed += MissedCells(scene.camera.Block(item), block, columns);
  }
  state.counters["cells"] = static_cast<double>(cells) / kLightCount;
  state.counters["missed"] = static_cast<double>(missed) / kLightCount;
}

BENCHMARK_CAPTURE(Lights, sphere_footprint, kLightSphere, Method::kFootprint)
    ->Apply(bench::CameraGrids);
BENCHMARK_CAPTURE(Lights, sphere_per_tile, kLightSphere, Method::kPerTile)
    ->Apply(bench::CameraGrids);
BENCHMARK_CAPTURE(Lights, sphere_rectangle, kLightSphere, Method::kRectangle)
    ->Apply(bench::CameraGrids);
BENCHMARK_CAPTURE(Lights, cone_footprint, kLightCone, Method::kFootprint)
    ->Apply(bench::CameraGrids);
BENCHMARK_CAPTURE(Lights, cone_per_tile, kLightCone, Method::kPerTile)->Apply(bench::CameraGrids);
BENCHMARK_CAPTURE(Lights, cone_rectangle, kLightCone, Method::kRectangle)
    ->Apply(bench::CameraGrids);

}  // namespace
}  // namespace footprint
