/*
 * Draws rectangles, pixel rows, lines and small text into an array of RGB pixels held in memory.
 * Shapes may lie partly or wholly outside, because each drawing path cuts them to the canvas or to
 * a given rectangle before it touches a pixel. Text is built from filled squares, one for each set
 * cell of a glyph, and so shares the clipping of the rectangles. Lines blend with what is already
 * there while everything else overwrites, so the order of the calls shows in the result.
 */
#include "tools/canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace footprint::tools {

namespace {

// 3 x 5 glyphs, rows from the top, '#' set.
struct Glyph {
  char c;
  const char* rows[5];
};

// Letters are stored in upper case. The one lower-case entry, 'x', is a smaller cross with its own
// shape, which FindGlyph has to treat apart.
constexpr Glyph kFont[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", "###", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", "..#", "..#"}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "###", "#.#", "#.#"}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {'-', {"...", "...", "###", "...", "..."}},
    {':', {"...", ".#.", "...", ".#.", "..."}}, {'.', {"...", "...", "...", "...", ".#."}},
    {'/', {"..#", "..#", ".#.", "#..", "#.."}}, {'x', {"...", "#.#", ".#.", "#.#", "..."}},
};

// Lower-case letters share the upper-case glyphs, except 'x'. The cast to unsigned char is needed
// because toupper is undefined for negative values. A character without a glyph, such as a space,
// gives null.
const Glyph* FindGlyph(char c) {
  if (c != 'x') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

}  // namespace

// Both factors are widened before the product, which could overflow an int. The clip starts as the
// whole canvas, its right and bottom edges exclusive.
Canvas::Canvas(int width, int height, Rgb background)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), background),
      clip_{0, 0, width, height} {}

void Canvas::Set(int x, int y, Rgb color) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[Index(x, y)] = color;
}

// row[0] belongs to column x even when x is off the canvas: with x = -2 and count = 5, columns 0
// to 2 take row[2] to row[4].
void Canvas::SetRow(int x, int y, const Rgb* row, int count) {
  if (y < 0 || y >= height_) return;
  const int from = std::max(x, 0), to = std::min(x + count, width_);
  for (int i = from; i < to; ++i) pixels_[Index(i, y)] = row[i - x];
}

// x1 and y1 are exclusive, and a rectangle that is empty after clamping draws nothing.
void Canvas::Fill(int x0, int y0, int x1, int y1, Rgb color) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) pixels_[Index(x, y)] = color;
  }
}

// clip holds left, top, right and bottom, the last two exclusive. It must lie within the canvas,
// as pixels are checked against it alone.
void Canvas::LineWithin(const int clip[4], double x0, double y0, double x1, double y1, Rgb color,
                        double opacity) {
  // Liang-Barsky: keep the part of the segment x0 + t dx, y0 + t dy, t in [0, 1], that lies in
  // the canvas rectangle.
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0.0, t1 = 1.0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - clip[0], clip[2] - x0, y0 - clip[1], clip[3] - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so it is either wholly outside or not limited by it;
    // dividing would be by zero.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this edge, a positive one that it leaves. From
    // x = -5 to 15 with a clip of 0 to 10, t0 becomes 5/20 = 0.25 and t1 15/20 = 0.75.
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (!(t0 <= t1)) return;
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
  // Stepping along the longer axis moves at most one pixel at a time, so the line has no gaps.
  const int steps = static_cast<int>(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay))));
  // floor() and lround() spelt out: they are called for every pixel of every outline, and the
  // library calls cost more than the rest of the loop. The results are the same.
  auto floorInt = [](double v) {
    // The cast truncates towards zero, so -0.5 gives 0 and needs the correction to -1.
    const int i = static_cast<int>(v);
    return v < i ? i - 1 : i;
  };
  // a + (b - a) opacity lies in 0 .. 255, where lround is adding one half and truncating.
  auto mix = [opacity](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(static_cast<int>(a + (b - a) * opacity + 0.5));
  };
  for (int s = 0; s <= steps; ++s) {
    // A segment clipped to a single point has no steps, and 0 / 0 must be avoided.
    const double t = steps == 0 ? 0.0 : static_cast<double>(s) / steps;
    const int x = floorInt(ax + t * (bx - ax));
    const int y = floorInt(ay + t * (by - ay));
    // The far end of a clipped segment lies on the clip edge itself.
    if (x < clip[0] || x >= clip[2] || y < clip[1] || y >= clip[3]) continue;
    const Rgb under = pixels_[Index(x, y)];
    pixels_[Index(x, y)] = {mix(under.r, color.r), mix(under.g, color.g), mix(under.b, color.b)};
  }
}

// Returns where the next character would go. Each one advances by three columns and a gap, even
// without a glyph: two characters from x = 10 at scale 2 return 26.
int Canvas::Text(int x, int y, std::string_view text, Rgb color, int scale) {
  for (char c : text) {
    if (const Glyph* g = FindGlyph(c)) {
      for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 3; ++col) {
          if (g->rows[row][col] == '#') {
            Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale,
                 color);
          }
        }
      }
    }
    x += 4 * scale;
  }
  return x;
}

}  // namespace footprint::tools
