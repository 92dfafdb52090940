#include "tools/picture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/outline.h"

namespace footprint::tools {

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 16;
constexpr int kLabelScale = 2;
constexpr int kLabelHeight = 5 * kLabelScale + 8;
constexpr double kMaxPanelWidth = 960.0;
constexpr double kMaxPanelHeight = 720.0;

constexpr double kOutlineOpacity = 0.45;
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
  runtime::GridMapping grid;
  float4x4 worldToView{};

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

  // A view-space point (depth along -z) on the canvas: through the view plane to viewport
  // coordinates, which run 0..1 over the screen from the left and from the bottom.
  void Project(const Point3& p, double& x, double& y) const {
    double px = p.x, py = p.y;
    if (camera->projection == runtime::Projection::Perspective) {
      px = p.x / -p.z;
      py = p.y / -p.z;
    }
    const float4 so = grid.viewScaleOffset;
    x = left + (px * so.x + so.z) * Width();
    y = top + (1.0 - (py * so.y + so.w)) * Height();
  }

  // Draws the part of a view-space segment between the near and far planes.
  void Segment(Point3 a, Point3 b, Rgb color, Canvas& canvas) const {
    const double lo = camera->nearPlane, hi = camera->farPlane;
    double t0 = 0.0, t1 = 1.0;
    const double da = -a.z, db = -b.z;  // depths
    for (const auto& [limit, sign] : {std::pair{lo, 1.0}, std::pair{hi, -1.0}}) {
      // Keep sign x (depth - limit) >= 0 along the segment.
      const double fa = sign * (da - limit), fb = sign * (db - limit);
      if (fa < 0 && fb < 0) return;
      if (fa < 0) t0 = std::max(t0, fa / (fa - fb));
      if (fb < 0) t1 = std::min(t1, fa / (fa - fb));
    }
    if (!(t0 <= t1)) return;
    auto at = [&](double t) {
      return Point3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    };
    double x0, y0, x1, y1;
    Project(at(t0), x0, y0);
    Project(at(t1), x1, y1);
    if (std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) {
      canvas.Line(x0, y0, x1, y1, color, kOutlineOpacity);
    }
  }
};

void DrawCells(const Panel& panel, const SpanTable& table, const std::vector<int32_t>& counts,
               int32_t most, Canvas& canvas) {
  for (int r = 0; r < table.rows; ++r) {
    const int y0 = static_cast<int>(std::lround(panel.RowY(r + 1)));
    const int y1 = static_cast<int>(std::lround(panel.RowY(r)));
    for (int c = 0; c < table.columns; ++c) {
      const int x0 = static_cast<int>(std::lround(panel.ColumnX(c)));
      const int x1 = static_cast<int>(std::lround(panel.ColumnX(c + 1)));
      const int32_t n = counts[static_cast<size_t>(r) * table.columns + c];
      canvas.Fill(x0, y0, x1, y1, HeatColor(n, most));
      // Cell borders only where cells are large enough for them not to swamp the shades.
      if (x1 - x0 >= 6 && y1 - y0 >= 6) {
        canvas.Fill(x0, y0, x1, y0 + 1, kGridLine);
        canvas.Fill(x0, y0, x0 + 1, y1, kGridLine);
      }
    }
  }
}

void DrawOutlines(const Panel& panel, const runtime::Scene& scene, Canvas& canvas) {
  for (const runtime::Light& light : scene.lights) {
    const Rgb color = light.kind == kLightCone ? kConeLine : kSphereLine;
    LightOutline(light, panel.worldToView, scene.camera,
                 [&](Point3 a, Point3 b) { panel.Segment(a, b, color, canvas); });
  }
  for (const runtime::Box& box : scene.boxes) {
    BoxOutline(box, panel.worldToView,
               [&](Point3 a, Point3 b) { panel.Segment(a, b, kBoxLine, canvas); });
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

std::vector<int32_t> CoverageCounts(const SpanTable& table, int32_t view) {
  std::vector<int32_t> counts(static_cast<size_t>(table.rows) * table.columns, 0);
  for (int32_t item = 0; item < table.itemCount; ++item) {
    const RowSpan* block = table.Block(view, item);
    for (int32_t r = 0; r < table.rows; ++r) {
      const int32_t first = std::max<int32_t>(block[1 + r].first, 0);
      const int32_t last = std::min<int32_t>(block[1 + r].last, table.columns - 1);
      for (int32_t c = first; c <= last; ++c) ++counts[static_cast<size_t>(r) * table.columns + c];
    }
  }
  return counts;
}

Canvas DrawPicture(const runtime::Scene& scene, const SpanTable& table) {
  const runtime::Camera& camera = scene.camera;
  const double scale =
      std::min(kMaxPanelWidth / camera.screenWidth, kMaxPanelHeight / camera.screenHeight);
  const int panelWidth = static_cast<int>(std::lround(camera.screenWidth * scale));
  const int panelHeight = static_cast<int>(std::lround(camera.screenHeight * scale));
  const int views = table.viewCount;
  const int width = std::max(2 * kMargin + views * panelWidth + (views - 1) * kGap, 760);
  const int legendTop = kMargin + kLabelHeight + panelHeight + 12;
  const int height = legendTop + 40 + kMargin;
  Canvas canvas(width, height, kBackground);

  std::vector<std::vector<int32_t>> counts;
  int32_t most = 0;
  for (int v = 0; v < views; ++v) {
    counts.push_back(CoverageCounts(table, v));
    for (int32_t n : counts.back()) most = std::max(most, n);
  }
  for (int v = 0; v < views; ++v) {
    Panel panel;
    panel.left = kMargin + v * (panelWidth + kGap);
    panel.top = kMargin + kLabelHeight;
    panel.scale = scale;
    panel.camera = &camera;
    panel.grid = runtime::DeriveGridMapping(camera);
    panel.worldToView = ViewMatrix(camera.views[static_cast<size_t>(v)]);
    canvas.Text(panel.left, kMargin, "VIEW " + std::to_string(v), kText, kLabelScale);
    DrawCells(panel, table, counts[static_cast<size_t>(v)], most, canvas);
    canvas.SetClip(panel.left, panel.top, panel.left + panelWidth, panel.top + panelHeight);
    DrawOutlines(panel, scene, canvas);
    canvas.ClearClip();
  }
  DrawLegend(kMargin, legendTop, most, canvas);
  return canvas;
}

}  // namespace footprint::tools
