// A tiny RGB canvas for the pictures: filled rectangles, clipped lines and a 3 x 5 pixel font.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
  // rectangle the line was clipped to: drawn part by part, a line leaves the same pixels.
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

// Lines for one rectangle of a canvas, kept and drawn a batch at a time, band of rows by band
// of rows. A large picture does not fit in the processor's caches, and lines drawn as they
// come (all over it, for items scattered over the screen) fetch a pixel from memory at nearly
// every step; a band's worth of pixels stays in the cache while all its lines are drawn.
// Within a band the lines are drawn in the order they were added, and the bands share no
// pixel, so every pixel is blended in the same order, to the same colour, as by LineWithin.
class LineBatch {
 public:
  // With `drawBehind`, the batches are drawn on a thread of the batch's own while the next one
  // is being filled: the canvas's rectangle must then be left alone until Flush returns.
  LineBatch(Canvas& canvas, const int clip[4], bool drawBehind = false);
  ~LineBatch();
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  // The line as LineWithin(clip, ...) would draw it; `ink` must outlive the batch's Flush.
  void Add(double x0, double y0, double x1, double y1, const Ink& ink);
  // Draws every line added so far; they are all on the canvas when it returns.
  void Flush();

  // The most memory a batch for a rectangle `rows` pixels high holds, in bytes.
  static uint64_t MemoryBound(int rows, bool drawBehind);

 private:
  using Bands = std::vector<std::vector<ClippedLine>>;
  // Starts drawing the batch filled so far, and empties it for the next one.
  void HandOver();
  void Draw(Bands& bands);
  void DrawBehind();

  Canvas& canvas_;
  int clip_[4];
  double bounds_[4];  // clip_ as doubles
  size_t count_ = 0;  // lines added since the last hand-over
  // Per band, the lines that reach it, in the order they were added: a line across several
  // bands is copied into each, so that every band reads its lines straight through.
  Bands bands_;
  // The batch being drawn behind, and the thread that draws it: one batch at a time, in the
  // order they were filled, so that every pixel still takes its lines in order.
  Bands drawing_;
  bool busy_ = false;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread drawer_;
};

// The canvas as a PNG file's bytes (8-bit RGB). Throws std::runtime_error when libpng fails.
std::string EncodePng(const Canvas& canvas);

// Reads 8-bit RGB PNG bytes back into a canvas. Throws std::runtime_error for anything else.
Canvas DecodePng(const std::string& bytes);

}  // namespace footprint::tools
