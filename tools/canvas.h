// A tiny RGB canvas for the pictures: filled rectangles, clipped lines and a 3 x 5 pixel font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace footprint::tools {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(Rgb, Rgb) = default;
};

class Canvas {
 public:
  Canvas(int width, int height, Rgb background);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb At(int x, int y) const { return pixels_[Index(x, y)]; }
  const std::vector<Rgb>& pixels() const { return pixels_; }

  void Set(int x, int y, Rgb color);
  // Copies `count` pixels to row y from column x on, clipped to the canvas.
  void SetRow(int x, int y, const Rgb* row, int count);
  // Fills x in [x0, x1), y in [y0, y1), clipped to the canvas.
  void Fill(int x0, int y0, int x1, int y1, Rgb color);
  // A one-pixel line between two points in pixel coordinates (pixel centres at +0.5), clipped to
  // the clip rectangle first, so far-away or huge coordinates cost nothing.
  // With opacity below 1 the line is mixed with what lies beneath it.
  void Line(double x0, double y0, double x1, double y1, Rgb color, double opacity = 1.0) {
    LineWithin(clip_, x0, y0, x1, y1, color, opacity);
  }
  // The same within the rectangle x in [clip[0], clip[2]), y in [clip[1], clip[3]) instead of
  // the clip rectangle, so that threads can draw into disjoint parts of one canvas at once.
  void LineWithin(const int clip[4], double x0, double y0, double x1, double y1, Rgb color,
                  double opacity);
  // Limits Line to x in [x0, x1), y in [y0, y1); the whole canvas again with ClearClip.
  void SetClip(int x0, int y0, int x1, int y1) {
    clip_[0] = x0, clip_[1] = y0, clip_[2] = x1, clip_[3] = y1;
  }
  void ClearClip() { SetClip(0, 0, width_, height_); }
  // Text in the 3 x 5 font, each font pixel `scale` canvas pixels wide, top-left at (x, y).
  // Letters are drawn in upper case; characters the font lacks are left blank. Returns the x
  // after the last character.
  int Text(int x, int y, std::string_view text, Rgb color, int scale);
  static int TextWidth(std::string_view text, int scale) {
    return static_cast<int>(text.size()) * 4 * scale;
  }

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  int width_;
  int height_;
  std::vector<Rgb> pixels_;
  int clip_[4];
};

// The canvas as a PNG file's bytes (8-bit RGB). Throws std::runtime_error when libpng fails.
std::string EncodePng(const Canvas& canvas);

// Reads 8-bit RGB PNG bytes back into a canvas. Throws std::runtime_error for anything else.
Canvas DecodePng(const std::string& bytes);

}  // namespace footprint::tools
