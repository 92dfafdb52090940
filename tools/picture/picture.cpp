#include "tools/picture/picture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>

#include "tools/picture/outline.h"
#include "tools/picture/segment_queue.h"
#include "tools/run/coverage.h"

namespace footprint::tools {

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 16;
constexpr int kLabelScale = 2;
constexpr int kLabelHeight = 5 * kLabelScale + 8;
constexpr double kMaxPanelWidth = 960.0;
constexpr double kMaxPanelHeight = 720.0;

constexpr double kOutlineOpacity = 0.45;
constexpr int kBands = 2;  // bands of rows per picture, shared out among its views
constexpr Rgb kBackground{12, 12, 16};
constexpr Rgb kEmptyCell{28, 28, 36};
constexpr Rgb kGridLine{44, 44, 56};
constexpr Rgb kText{220, 220, 220};
constexpr Rgb kSphereLine{255, 255, 255};
constexpr Rgb kConeLine{255, 190, 90};
constexpr Rgb kBoxLine{110, 255, 170};

// Where one view's screen lies on the canvas and how view space maps onto it.
struct Panel {
  int left = 0, top = 0;
  double scale = 1.0;  // canvas pixels per screen pixel
  const runtime::Camera* camera = nullptr;
  int clip[4] = {};  // the panel's rectangle on the canvas, which its outlines stay within
  runtime::GridMapping grid;
  float4x4 worldToView{};
  double stretch = 1.0;  // how much worldToView may lengthen a vector, at most

  double Width() const { return camera->screenWidth * scale; }
  double Height() const { return camera->screenHeight * scale; }

  // The canvas column of the left edge of grid column c, and the canvas row of the bottom edge
  // of grid row r (the picture is flipped so that row 0 is at the bottom).
  double ColumnX(int c) const {
    return left +
           std::min<double>(static_cast<double>(c) * camera->tileWidth, camera->screenWidth) *
               scale;
  }
  double RowY(int r) const {
    return top + Height() -
           std::min<double>(static_cast<double>(r) * camera->tileHeight, camera->screenHeight) *
               scale;
  }

  ViewToCanvas map{};  // for the segments of its outlines

  // Sets up the mapping of its outlines' segments and the stretch, once the rest is set.
  void SetUp() {
    const float4 so = grid.viewScaleOffset;
    map = {double(left),
           double(top),
           Width(),
           Height(),
           so.x,
           so.y,
           so.z,
           so.w,
           camera->nearPlane,
           camera->farPlane,
           camera->projection == runtime::Projection::Perspective};
    // The matrix's largest stretch is the square root of the largest eigenvalue of M^T M
    // (its 3 x 3 part), which no row sum of |M^T M| falls below (Gershgorin); about 1 for a
    // rigid view.
    const float4 c[3] = {worldToView.c0, worldToView.c1, worldToView.c2};
    double most = 0.0;
    for (int i = 0; i < 3; ++i) {
      double row = 0.0;
      for (int j = 0; j < 3; ++j) {
        row +=
            std::fabs(double{c[i].x} * c[j].x + double{c[i].y} * c[j].y + double{c[i].z} * c[j].z);
      }
      most = std::max(most, row);
    }
    stretch = std::sqrt(most);
  }

  // Planes f(p) = n.p + k in view space, f < 0 beyond them: a little outside the left and right
  // edges of the panel and the top and bottom rows of a band of it, nearer than the near limit,
  // farther than the far one (MayShow).
  struct Culling {
    struct Plane {
      Point3 n;
      double k;
      double length;  // of n
    };
    Plane beyond[6];
  };
  Culling CullingFor(int bandTop, int bandBottom) const {
    // On the canvas, x = ax u + bx and y = ay v + by for the view-plane point (u, v), as the
    // segments are mapped.
    const float4 so = grid.viewScaleOffset;
    const double ax = so.x * Width(), bx = left + so.z * Width();
    const double ay = -so.y * Height(), by = top + Height() - so.w * Height();
    // A few pixels beyond each edge, which rounding cannot cross.
    constexpr double kSpare = 4.0;
    const double x0 = clip[0] - kSpare, x1 = clip[2] + kSpare;
    const double y0 = bandTop - kSpare, y1 = bandBottom + kSpare;
    Culling c;
    auto set = [&c](int i, Point3 n, double k) {
      c.beyond[i] = {n, k, std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z)};
    };
    if (camera->projection == runtime::Projection::Perspective) {
      // u = x / d at depth d = -z > 0, so ax u + bx < x0 reads ax x + (bx - x0) d < 0.
      set(0, {ax, 0, -(bx - x0)}, 0);
      set(1, {-ax, 0, bx - x1}, 0);
      set(2, {0, ay, -(by - y0)}, 0);
      set(3, {0, -ay, by - y1}, 0);
    } else {
      set(0, {ax, 0, 0}, bx - x0);
      set(1, {-ax, 0, 0}, x1 - bx);
      set(2, {0, ay, 0}, by - y0);
      set(3, {0, -ay, 0}, y1 - by);
    }
    set(4, {0, 0, -1}, -double{camera->nearPlane});  // depth -z below near
    set(5, {0, 0, 1}, double{camera->farPlane});     // depth beyond far
    return c;
  }

  // Whether an outline that lies within the ball of `radius` around `centre` (view space) may
  // leave a pixel on the band `culling` was made for. False when the whole ball lies beyond one
  // of the planes: then every segment of the outline is either cut away by the depth limits or
  // ends on the far side of an edge with both its ends, and draws nothing there. The test
  // leaves room for the rounding of its own sums and of the outline's points, a tiny fraction
  // of the values involved.
  static bool MayShow(const Culling& culling, Point3 centre, double radius) {
    if (!std::isfinite(centre.x + centre.y + centre.z + radius)) return true;
    const double size = std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z) + radius;
    for (const Culling::Plane& p : culling.beyond) {
      const double f = p.n.x * centre.x + p.n.y * centre.y + p.n.z * centre.z + p.k;
      const double slack = 1e-9 * (p.length * size + std::fabs(p.k));
      if (f + radius * p.length < -slack) return false;
    }
    return true;
  }
};

// Shades each canvas pixel of the panel by the cell under its centre, and draws the cell
// borders where cells are large enough for them not to swamp the shades. Only the grid rows
// under some pixel row are counted, so a grid much finer than the picture costs no more than
// the picture's own rows.
void DrawCells(const Panel& panel, const runtime::SpanView& blocks, int32_t view, int32_t most,
               Canvas& canvas) {
  const runtime::Camera& camera = *panel.camera;
  const runtime::SpanLayout& l = blocks.layout();
  const int width = static_cast<int>(std::lround(panel.Width()));
  const int height = static_cast<int>(std::lround(panel.Height()));
  // The grid column under each pixel column, and the pixel rows of each grid row drawn.
  std::vector<int32_t> columnOf(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    const double screenX = (x + 0.5) / panel.scale;
    columnOf[static_cast<size_t>(x)] =
        std::clamp(static_cast<int32_t>(screenX / camera.tileWidth), int32_t{0}, l.columns - 1);
  }
  std::vector<int32_t> rows;
  std::vector<std::pair<int, int>> pixelRows;  // [first, last) pixel rows of each drawn row
  for (int y = 0; y < height; ++y) {
    const double screenY = (height - (y + 0.5)) / panel.scale;  // from the bottom edge
    const int32_t r =
        std::clamp(static_cast<int32_t>(screenY / camera.tileHeight), int32_t{0}, l.rows - 1);
    if (rows.empty() || rows.back() != r) {
      rows.push_back(r);
      pixelRows.emplace_back(y, y + 1);
    } else {
      pixelRows.back().second = y + 1;
    }
  }
  std::vector<Rgb> line(static_cast<size_t>(width));
  VisitRowCounts(blocks, view, rows, [&](size_t k, const uint32_t* counts) {
    for (int x = 0; x < width; ++x) {
      const uint32_t count = counts[columnOf[static_cast<size_t>(x)]];
      line[static_cast<size_t>(x)] = HeatColor(static_cast<int32_t>(count), most);
    }
    for (int y = pixelRows[k].first; y < pixelRows[k].second; ++y) {
      canvas.SetRow(panel.left, panel.top + y, line.data(), width);
    }
  });
  if (camera.tileWidth * panel.scale >= 6 && camera.tileHeight * panel.scale >= 6) {
    for (int c = 0; c < l.columns; ++c) {
      const int x = static_cast<int>(std::lround(panel.ColumnX(c)));
      canvas.Fill(x, panel.top, x + 1, panel.top + height, kGridLine);
    }
    for (int r = 0; r < l.rows; ++r) {
      const int y = static_cast<int>(std::lround(panel.RowY(r + 1)));
      canvas.Fill(panel.left, y, panel.left + width, y + 1, kGridLine);
    }
  }
}

// The outlines' pixels within the rows [bandTop, bandBottom) of the panel.
template <typename OnItem>
void DrawOutlines(const Panel& panel, int bandTop, int bandBottom, const runtime::Scene& scene,
                  Canvas& canvas, OnItem onItem) {
  const Ink sphereInk(kSphereLine, kOutlineOpacity), coneInk(kConeLine, kOutlineOpacity),
      boxInk(kBoxLine, kOutlineOpacity);
  const Panel::Culling culling = panel.CullingFor(bandTop, bandBottom);
  LinesInBand lines(canvas, panel.clip, bandTop, bandBottom);
  SegmentQueue segments(panel.map, lines);
  for (const runtime::Light& light : scene.lights) {
    onItem();
    // A light's outline lies on its ball.
    const Point3 centre =
        TransformPoint(panel.worldToView, {light.position.x, light.position.y, light.position.z});
    if (!Panel::MayShow(culling, centre, light.range)) continue;
    const Ink& ink = light.kind == kLightCone ? coneInk : sphereInk;
    LightOutline(
        light, panel.worldToView, scene.camera,
        [&](Point3 a, Point3 b) { segments.Add(a, b, ink); },
        panel.grid.viewScaleOffset.y * panel.Height());
  }
  for (const runtime::Box& box : scene.boxes) {
    onItem();
    // A box's corners lie within its half diagonal of its centre, turned and stretched by the
    // view.
    const double halfDiagonal = std::sqrt(double{box.halfSize.x} * box.halfSize.x +
                                          double{box.halfSize.y} * box.halfSize.y +
                                          double{box.halfSize.z} * box.halfSize.z);
    const Point3 centre =
        TransformPoint(panel.worldToView, {box.center.x, box.center.y, box.center.z});
    if (!Panel::MayShow(culling, centre, halfDiagonal * panel.stretch)) continue;
    BoxOutline(box, panel.worldToView, [&](Point3 a, Point3 b) { segments.Add(a, b, boxInk); });
  }
}

// Swatches for 0 and for a few counts up to the largest, each with its number beneath.
void DrawLegend(int left, int top, int32_t most, Canvas& canvas) {
  int x = canvas.Text(left, top + 4, "ITEMS PER CELL", kText, kLabelScale) + 12;
  std::vector<int32_t> values{0};
  const int32_t shown = std::min<int32_t>(most, 8);
  for (int32_t k = 0; k < shown; ++k) {
    // Evenly spaced on the same logarithmic scale as the shades.
    const int32_t v = shown == 1 ? most
                                 : static_cast<int32_t>(std::lround(std::pow(
                                       static_cast<double>(most), double(k) / (shown - 1))));
    if (v != values.back()) values.push_back(v);
  }
  for (int32_t v : values) {
    const std::string label = std::to_string(v);
    const int width = std::max(28, Canvas::TextWidth(label, kLabelScale) + 4);
    // A frame, so that the swatch for 0 stands out from the background.
    canvas.Fill(x - 1, top - 1, x + width + 1, top + 19, kGridLine);
    canvas.Fill(x, top, x + width, top + 18, HeatColor(v, most));
    canvas.Text(x + 2, top + 22, label, kText, kLabelScale);
    x += width + 6;
  }
  x += 18;
  for (const auto& [name, color] : {std::pair{"SPHERE", kSphereLine}, std::pair{"CONE", kConeLine},
                                    std::pair{"BOX", kBoxLine}}) {
    canvas.Fill(x, top + 8, x + 20, top + 10, color);
    x = canvas.Text(x + 26, top + 4, name, kText, kLabelScale) + 14;
  }
}

}  // namespace

// The shade of a cell covered by `count` items when the busiest cell has `most`: from deep blue
// through teal, green and yellow to red, on a logarithmic scale so that the difference between
// 1 and 4 items stays as visible as that between 16 and 64.
Rgb HeatColor(int32_t count, int32_t most) {
  if (count <= 0) return kEmptyCell;
  static constexpr Rgb kRamp[] = {
      {40, 50, 150}, {30, 140, 160}, {70, 180, 70}, {235, 215, 40}, {225, 55, 30}};
  constexpr int kLast = static_cast<int>(std::size(kRamp)) - 1;
  const double t = most <= 1 ? 0.0 : std::log(static_cast<double>(count)) / std::log(most);
  const double at = t * kLast;
  const int i = std::min(static_cast<int>(at), kLast - 1);
  const double f = at - i;
  auto mix = [f](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * f));
  };
  return {mix(kRamp[i].r, kRamp[i + 1].r), mix(kRamp[i].g, kRamp[i + 1].g),
          mix(kRamp[i].b, kRamp[i + 1].b)};
}

std::vector<int32_t> CoverageCounts(const runtime::SpanView& blocks, int32_t view) {
  const runtime::SpanLayout& l = blocks.layout();
  std::vector<int32_t> counts(static_cast<size_t>(l.rows) * l.columns, 0);
  for (int32_t item = 0; item < l.items; ++item) {
    for (int32_t r = 0; r < l.rows; ++r) {
      const runtime::CellRange cells = blocks.Columns(view, item, r);
      for (int32_t c = cells.first; c <= cells.last; ++c) {
        ++counts[static_cast<size_t>(r) * l.columns + c];
      }
    }
  }
  return counts;
}

PictureLayout LayOutPicture(const runtime::Camera& camera, int32_t views) {
  PictureLayout l;
  l.scale = std::min(kMaxPanelWidth / camera.screenWidth, kMaxPanelHeight / camera.screenHeight);
  l.panelWidth = static_cast<int>(std::lround(camera.screenWidth * l.scale));
  l.panelHeight = static_cast<int>(std::lround(camera.screenHeight * l.scale));
  l.width = std::max(2 * kMargin + views * l.panelWidth + (views - 1) * kGap, 760);
  l.legendTop = kMargin + kLabelHeight + l.panelHeight + 12;
  l.height = l.legendTop + 40 + kMargin;
  return l;
}

Canvas DrawPicture(const runtime::Scene& scene, const runtime::SpanView& blocks,
                   runtime::Runtime& workers, int32_t most,
                   const std::function<void(int64_t)>& onItems) {
  const runtime::Camera& camera = scene.camera;
  const int views = blocks.layout().views;
  const PictureLayout layout = LayOutPicture(camera, views);
  Canvas canvas(layout.width, layout.height, kBackground);
  if (most < 0) {
    most = 0;
    for (int v = 0; v < views; ++v) most = std::max(most, MeasureCoverage(blocks, v).most);
  }
  std::vector<Panel> panels(static_cast<size_t>(views));
  for (int v = 0; v < views; ++v) {
    Panel& panel = panels[static_cast<size_t>(v)];
    panel.left = kMargin + v * (layout.panelWidth + kGap);
    panel.top = kMargin + kLabelHeight;
    panel.scale = layout.scale;
    panel.camera = &camera;
    panel.clip[0] = panel.left;
    panel.clip[1] = panel.top;
    panel.clip[2] = panel.left + layout.panelWidth;
    panel.clip[3] = panel.top + layout.panelHeight;
    panel.grid = runtime::DeriveGridMapping(camera);
    panel.worldToView = ViewMatrix(camera.views[static_cast<size_t>(v)]);
    panel.SetUp();
    canvas.Text(panel.left, kMargin, "VIEW " + std::to_string(v), kText, kLabelScale);
  }
  // The panels lie side by side without sharing a pixel, and the bands of a panel share none
  // either: the cells of each view, and then the outlines of each band, are drawn on the
  // workers' threads, each band's outlines in the order of the items, so the canvas comes out
  // the same as drawn one after the other. A band's outlines are all the items' outlines
  // clipped to the whole panel, of which only the pixels within the band are blended.
  workers.ParallelFor(
      views, [&](int v) { DrawCells(panels[static_cast<size_t>(v)], blocks, v, most, canvas); });
  // A band per thread, at least two in all (one per view of a stereo pair): enough for the
  // threads to share the work; more would cost the outlines across two bands twice.
  const int bands = std::max(1, std::max(kBands, workers.options().threads) / views);
  std::atomic<int64_t> visited{0};  // items looked at, over all bands, told a batch at a time
  workers.ParallelFor(views * bands, [&](int k) {
    const Panel& panel = panels[static_cast<size_t>(k / bands)];
    const int band = k % bands, rows = panel.clip[3] - panel.clip[1];
    int64_t unreported = 0;
    DrawOutlines(panel, panel.clip[1] + rows * band / bands,
                 panel.clip[1] + rows * (band + 1) / bands, scene, canvas, [&] {
                   if (++unreported < 4096) return;
                   const int64_t n = visited.fetch_add(unreported, std::memory_order_relaxed);
                   unreported = 0;
                   if (onItems) onItems((n + 4096) / bands);
                 });
  });
  DrawLegend(kMargin, layout.legendTop, most, canvas);
  return canvas;
}

}  // namespace footprint::tools
