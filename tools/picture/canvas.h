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

// A colour laid over what lies beneath with some opacity, as a table per channel: the mix of
// every value beneath with the colour, worked out once rather than for each pixel of a line.
class Ink {
 public:
  Ink(Rgb color, double opacity);
  Rgb Over(Rgb under) const { return {mix_[0][under.r], mix_[1][under.g], mix_[2][under.b]}; }

 private:
  uint8_t mix_[3][256];
};

// A line clipped to a rectangle and ready to be drawn: samples at t = s / divisor for s in
// 0 .. steps, each at the pixel under (ax + t ex, ay + t ey).
struct ClippedLine {
  double ax, ay, ex, ey, divisor;
  int steps;
  int rowFirst, rowLast;  // the pixel rows the samples fall in
  const Ink* ink;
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
    LineWithin(clip_, x0, y0, x1, y1, Ink(color, opacity));
  }
  // The same within the rectangle x in [clip[0], clip[2]), y in [clip[1], clip[3]) instead of
  // the clip rectangle, so that threads can draw into disjoint parts of one canvas at once.
  void LineWithin(const int clip[4], double x0, double y0, double x1, double y1, const Ink& ink) {
    ClippedLine line;
    if (ClipLine(clip, x0, y0, x1, y1, ink, line)) DrawClippedLine(line, clip);
  }
  // The two halves of LineWithin. ClipLine returns false when nothing of the line is left;
  // DrawClippedLine blends the samples that fall within `within`, which may be a part of the
  // rectangle the line was clipped to: drawn part by part, a line leaves the same pixels. A line
  // that lies within is drawn in the lanes of the instruction set chosen for the process
  // (gInstructionSet, core/instruction_set.h); every set leaves the same pixels.
  static bool ClipLine(const int clip[4], double x0, double y0, double x1, double y1,
                       const Ink& ink, ClippedLine& line);
  void DrawClippedLine(const ClippedLine& line, const int within[4]);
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

// The lines of one rectangle of a canvas, drawn within a band of its rows only: each line is
// clipped to the whole rectangle, as LineWithin clips it, and only its samples within the band
// are blended. Drawn band by band, each band's lines in the same order, lines leave every pixel
// as drawn whole, so that threads can draw the bands of one rectangle at once.
class LinesInBand {
 public:
  // The band is the rows [top, bottom) of the rectangle clip.
  LinesInBand(Canvas& canvas, const int clip[4], int top, int bottom);
  ~LinesInBand() { Flush(); }
  LinesInBand(const LinesInBand&) = delete;
  LinesInBand& operator=(const LinesInBand&) = delete;

  // The line as LineWithin(clip, ...) would draw it, within the band; `ink` must outlive the
  // next Flush.
  void Add(double x0, double y0, double x1, double y1, const Ink& ink);
  // A line already clipped to the rectangle, as ClipLine clips it.
  void AddClipped(const ClippedLine& line) {
    if (line.rowLast < band_[1] || line.rowFirst >= band_[3]) return;
    queue_[queued_] = line;
    if (++queued_ == kQueue) Flush();
  }
  // Draws the lines added so far (the destructor does too).
  void Flush();

  // The rectangle's left, top, right and bottom edges as doubles.
  const double* bounds() const { return bounds_; }

 private:
  // Lines are clipped as they come and drawn a queue at a time: the clipping of one line does
  // not wait on the drawing of the one before, nor the drawing on the clipping.
  static constexpr int kQueue = 256;
  Canvas& canvas_;
  double bounds_[4];  // the rectangle's edges as doubles
  int band_[4];       // the rectangle cut to the band's rows
  int queued_ = 0;
  ClippedLine queue_[kQueue];
};

// The canvas as a PNG file's bytes (8-bit RGB). Throws std::runtime_error when libpng fails.
std::string EncodePng(const Canvas& canvas);

// Reads 8-bit RGB PNG bytes back into a canvas. Throws std::runtime_error for anything else.
Canvas DecodePng(const std::string& bytes);

}  // namespace footprint::tools
