/*
 * Builds the text for one view and item in two passes over the block's rows. The first lists the
 * rows that have a span and notes the lowest and highest of them; the second draws the grid, and
 * on a tall grid those two bounds choose which rows appear. Spans include both ends, and first >
 * last means empty. The list prints them as stored, so columns outside the grid show up there as
 * numbers and in the drawing as edge markers.
 */
#include "tools/output/terminal_grid.h"

#include <algorithm>
#include <cstdio>

#include "tools/scene/json_reader.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

namespace {

constexpr int32_t kMaxCharacters = 120;
constexpr int32_t kMaxDrawnRows = 48;
constexpr int32_t kRowMargin = 2;

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

std::string Vector(float3 v) {
  return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
}

std::string Span(RowSpan s) {
  if (s.first > s.last) return "empty";
  return std::to_string(s.first) + " .. " + std::to_string(s.last);
}

// " \"porch lamp\"" for an item with a name, "" for one without.
std::string Name(const SpanTable& table, int32_t item) {
  if (static_cast<size_t>(item) >= table.names.size()) return {};
  const std::string& name = table.names[static_cast<size_t>(item)];
  // dump() adds the quotes and escapes any quote or line break inside the name, so the description
  // stays on one line.
  return name.empty() ? std::string() : " " + nlohmann::json(Shorten(name)).dump();
}

// Items count the lights first, then the boxes: with 3 lights, item 4 is box 1. The item must be
// below the sum of both, as neither index is checked.
std::string ItemText(const runtime::Scene& scene, const SpanTable& table, int32_t item) {
  const int32_t lights = static_cast<int32_t>(scene.lights.size());
  if (item < lights) {
    const runtime::Light& l = scene.lights[static_cast<size_t>(item)];
    std::string text = "light " + std::to_string(item) + Name(table, item) + ", " +
                       ItemKind(scene, item) + " at " + Vector(l.position) + ", range " +
                       Number(l.range);
    if (l.kind == kLightCone) {
      text += ", forward " + Vector(l.forward) + ", cone angle " + Number(l.coneAngleDegrees);
    }
    if (l.kind != kLightCone && l.kind != kLightSphere) text += " (a kind the job skips)";
    return text;
  }
  const runtime::Box& b = scene.boxes[static_cast<size_t>(item - lights)];
  std::string text = "box " + std::to_string(item - lights) + Name(table, item) + " at " +
                     Vector(b.center) + ", half size " + Vector(b.halfSize);
  if (b.rotationKind == runtime::Box::Rotation::Quaternion) text += ", rotated by a quaternion";
  if (b.rotationKind == runtime::Box::Rotation::Matrix) text += ", rotated by a matrix";
  return text;
}

}  // namespace

std::string DescribeBlock(const runtime::Scene& scene, const SpanTable& table, int32_t view,
                          int32_t item) {
  const runtime::SpanView blocks = table.Blocks();
  const int32_t columns = blocks.layout().columns;
  const int32_t rows = blocks.layout().rows;
  std::string out = "view " + std::to_string(view) + ", item " + std::to_string(item) + ": " +
                    ItemText(scene, table, item) + "\n";
  out += "grid " + std::to_string(columns) + " x " + std::to_string(rows) + " cells; row range " +
         Span(blocks.RowRange(view, item)) + "\n";
  // Both start outside the grid, so the first covered row sets them and highest stays -1 when no
  // row is covered.
  int32_t lowest = rows, highest = -1;
  for (int32_t r = rows - 1; r >= 0; --r) {
    const RowSpan s = blocks.Row(view, item, r);
    if (s.first > s.last) continue;
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
    out += "  row " + std::to_string(r) + ": columns " + Span(s) + "\n";
  }
  if (highest < 0) out += "  no row covered\n";

  int32_t top = rows - 1, bottom = 0;
  // The limit decides whether to crop, not how many rows are drawn: of 100 rows with 10 to 20
  // covered, rows 22 down to 8 appear.
  if (rows > kMaxDrawnRows) {
    if (highest < 0) return out;
    top = std::min(rows - 1, highest + kRowMargin);
    bottom = std::max(0, lowest - kRowMargin);
  }
  // Both divisions round up: 250 columns give groups of 3 and 84 characters, the last standing for
  // column 249 alone.
  const int32_t group = (columns + kMaxCharacters - 1) / kMaxCharacters;
  const int32_t characters = (columns + group - 1) / group;
  out += "\n";
  if (group > 1) out += "(each character stands for " + std::to_string(group) + " columns)\n";
  // Labels are padded to the width of the largest row number, which keeps the left border
  // straight.
  const int width = static_cast<int>(std::to_string(rows - 1).size());
  char label[16];
  for (int32_t r = top; r >= bottom; --r) {
    const RowSpan s = blocks.Row(view, item, r);
    const bool covered = s.first <= s.last;
    std::snprintf(label, sizeof label, "%*d ", width, r);
    std::string line = label;
    line += covered && s.first < 0 ? '<' : ' ';
    line += '|';
    for (int32_t k = 0; k < characters; ++k) {
      const int32_t c0 = k * group, c1 = std::min(columns, c0 + group) - 1;
      // Two inclusive ranges overlap when each starts no later than the other ends.
      line += covered && s.first <= c1 && s.last >= c0 ? '#' : '.';
    }
    line += '|';
    if (covered && s.last >= columns) line += '>';
    out += line + "\n";
  }
  if (rows > kMaxDrawnRows) {
    out += "(rows " + std::to_string(bottom) + " to " + std::to_string(top) + " of " +
           std::to_string(rows) + " shown)\n";
  }
  return out;
}

}  // namespace footprint::tools
