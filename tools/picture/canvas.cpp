#include "tools/picture/canvas.h"

#include <immintrin.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/instruction_set.h"

namespace footprint::tools {

namespace {

// 3 x 5 glyphs, rows from the top, '#' set.
struct Glyph {
  char c;
  const char* rows[5];
};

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

// floor() spelt out for values well within int: it is called for every pixel of every
// outline, and the library call costs more than the rest of the loop. The results are the same.
int FloorInt(double v) {
  const int i = static_cast<int>(v);
  return v < i ? i - 1 : i;
}

// FloorInt of two values at once, in the low two lanes: truncated toward zero, then one less
// where that came out above the value.
__m128i FloorPair(__m128d v) {
  const __m128i truncated = _mm_cvttpd_epi32(v);
  const __m128d above = _mm_cmplt_pd(v, _mm_cvtepi32_pd(truncated));
  // The comparison's 64-bit lanes of all ones (-1) narrowed to the low two 32-bit lanes.
  return _mm_add_epi32(truncated,
                       _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(2, 0, 2, 0)));
}

const Glyph* FindGlyph(char c) {
  if (c != 'x') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

}  // namespace

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), background),
      clip_{0, 0, width, height} {}

void Canvas::Set(int x, int y, Rgb color) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[Index(x, y)] = color;
}

void Canvas::SetRow(int x, int y, const Rgb* row, int count) {
  if (y < 0 || y >= height_) return;
  const int from = std::max(x, 0), to = std::min(x + count, width_);
  for (int i = from; i < to; ++i) pixels_[Index(i, y)] = row[i - x];
}

void Canvas::Fill(int x0, int y0, int x1, int y1, Rgb color) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) pixels_[Index(x, y)] = color;
  }
}

Ink::Ink(Rgb color, double opacity) {
  const uint8_t to[3] = {color.r, color.g, color.b};
  for (int c = 0; c < 3; ++c) {
    for (int under = 0; under < 256; ++under) {
      // under + (to - under) opacity lies in 0 .. 255, where rounding is adding one half and
      // truncating.
      mix_[c][under] =
          static_cast<uint8_t>(static_cast<int>(under + (to[c] - under) * opacity + 0.5));
    }
  }
}

namespace {

// Canvas::ClipLine with the rectangle's edges as doubles, as every comparison takes them.
bool ClipLineTo(const double clip[4], double x0, double y0, double x1, double y1, const Ink& ink,
                ClippedLine& line) {
  // Liang-Barsky: keep the part of the segment x0 + t dx, y0 + t dy, t in [0, 1], that lies in
  // the canvas rectangle. A segment inside the rectangle keeps t0 = 0 and t1 = 1 (each bound's
  // q / p is at most 0 or at least 1), so the divisions are skipped for it.
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0.0, t1 = 1.0;
  // Both ends within [clip[0], clip[2]] x [clip[1], clip[3]], x in the low lanes, y in the high.
  const __m128d start = _mm_setr_pd(x0, y0), end = _mm_setr_pd(x1, y1);
  const __m128d low = _mm_loadu_pd(clip), high = _mm_loadu_pd(clip + 2);
  const __m128d within = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(start, low), _mm_cmple_pd(start, high)),
                                    _mm_and_pd(_mm_cmpge_pd(end, low), _mm_cmple_pd(end, high)));
  if (_mm_movemask_pd(within) != 3) {
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - clip[0], clip[2] - x0, y0 - clip[1], clip[3] - y0};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0.0) {
        if (q[i] < 0.0) return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0.0) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
    }
    if (!(t0 <= t1)) return false;
  }
  const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
  const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
  const int steps = static_cast<int>(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay))));
  // One sample per step of the longer axis; a zero-length line has the one sample t = 0 / 1.
  line.ax = ax;
  line.ay = ay;
  line.ex = bx - ax;
  line.ey = by - ay;
  line.divisor = steps == 0 ? 1.0 : static_cast<double>(steps);
  line.steps = steps;
  line.ink = &ink;
  // ay + t ey grows (or falls) with t, so the first and last samples bound the rows.
  const int first = FloorInt(ay), last = FloorInt(ay + 1.0 * line.ey);
  line.rowFirst = std::min(first, last);
  line.rowLast = std::max(first, last);
  return true;
}

}  // namespace

bool Canvas::ClipLine(const int clip[4], double x0, double y0, double x1, double y1, const Ink& ink,
                      ClippedLine& line) {
  const double bounds[4] = {double(clip[0]), double(clip[1]), double(clip[2]), double(clip[3])};
  return ClipLineTo(bounds, x0, y0, x1, y1, ink, line);
}

namespace {

// s / n for every s in 0 .. n and n in 0 .. kTabledSteps (0 / 1 for n = 0): the quotients a
// line of n steps samples at, each the same correctly rounded division, worked out once. Most
// outlines are short, and a division per sample would cost more than the rest of the sample.
constexpr int kTabledSteps = 64;
class Fractions {
 public:
  Fractions() {
    size_t at = 0;
    for (int n = 0; n <= kTabledSteps; ++n) {
      start_[n] = at;
      const double divisor = n == 0 ? 1.0 : static_cast<double>(n);
      for (int s = 0; s <= n; ++s) values_[at++] = static_cast<double>(s) / divisor;
    }
  }
  // The quotients of a line of n <= kTabledSteps steps, followed by at least three more values.
  const double* Of(int n) const { return values_ + start_[n]; }

 private:
  static constexpr size_t kCount = (kTabledSteps + 1) * (kTabledSteps + 2) / 2;
  size_t start_[kTabledSteps + 1];
  double values_[kCount + 3] = {};
};

const Fractions kFractions;

// The samples of a line that lies within the canvas, its quotients `t` from the table (which
// ends in spare values, fractions whose samples lie within too), blended in the lanes of one
// instruction set. Each sample is the same product and sum, floored, as the plain path works it
// out, so every set leaves the same pixels. The AVX2 form is compiled for AVX2 by its attribute
// alone, so that nothing else of this file, the inline functions it calls included, can carry an
// AVX2 instruction to a processor without it.

// Two at a time in SSE2 lanes, columns in the low two integer lanes and rows in the high two. A
// line of at most three steps takes four samples without a branch on its length, those past the
// last one blended into a scratch pixel.
void BlendWithinSse2(const ClippedLine& line, const double* t, Rgb* pixels, int width) {
  const __m128d ax = _mm_set1_pd(line.ax), ay = _mm_set1_pd(line.ay);
  const __m128d ex = _mm_set1_pd(line.ex), ey = _mm_set1_pd(line.ey);
  const Ink& ink = *line.ink;
  auto samples = [&](int s, int xy[4]) {
    const __m128d ts = _mm_loadu_pd(t + s);
    _mm_store_si128(reinterpret_cast<__m128i*>(xy),
                    _mm_unpacklo_epi64(FloorPair(_mm_add_pd(ax, _mm_mul_pd(ts, ex))),
                                       FloorPair(_mm_add_pd(ay, _mm_mul_pd(ts, ey)))));
  };
  auto at = [&](int x, int y) {
    return &pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  };
  if (line.steps <= 3) {
    alignas(16) int xy[8];
    samples(0, xy);
    samples(2, xy + 4);
    Rgb scratch{};
    Rgb* const under[4] = {at(xy[0], xy[2]), line.steps >= 1 ? at(xy[1], xy[3]) : &scratch,
                           line.steps >= 2 ? at(xy[4], xy[6]) : &scratch,
                           line.steps >= 3 ? at(xy[5], xy[7]) : &scratch};
    for (Rgb* pixel : under) *pixel = ink.Over(*pixel);
    return;
  }
  // With an odd count, the sample past the end is worked out but not drawn.
  const int count = line.steps + 1;
  for (int s = 0; s < count; s += 2) {
    alignas(16) int xy[4];
    samples(s, xy);
    Rgb* pixel = at(xy[0], xy[2]);
    *pixel = ink.Over(*pixel);
    if (s + 1 < count) {
      pixel = at(xy[1], xy[3]);
      *pixel = ink.Over(*pixel);
    }
  }
}

// Four at a time in AVX2 lanes, and the pixel's index y width + x in integer lanes. A line of
// at most three steps takes one round without a branch on its length.
__attribute__((target("avx2"))) void BlendWithinAvx2(const ClippedLine& line, const double* t,
                                                     Rgb* pixels, int width) {
  const __m256d ax = _mm256_set1_pd(line.ax), ay = _mm256_set1_pd(line.ay);
  const __m256d ex = _mm256_set1_pd(line.ex), ey = _mm256_set1_pd(line.ey);
  const __m128i w = _mm_set1_epi32(width);
  const Ink& ink = *line.ink;
  alignas(16) int index[4];
  const int count = line.steps + 1;
  for (int s = 0; s < count; s += 4) {
    const __m256d ts = _mm256_loadu_pd(t + s);
    const __m128i x =
        _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(ax, _mm256_mul_pd(ts, ex))));
    const __m128i y =
        _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(ay, _mm256_mul_pd(ts, ey))));
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_add_epi32(_mm_mullo_epi32(y, w), x));
    if (count <= 4) {
      Rgb scratch{};
      Rgb* const at[4] = {&pixels[index[0]], count >= 2 ? &pixels[index[1]] : &scratch,
                          count >= 3 ? &pixels[index[2]] : &scratch,
                          count >= 4 ? &pixels[index[3]] : &scratch};
      for (Rgb* pixel : at) *pixel = ink.Over(*pixel);
      return;
    }
    for (int k = 0; k < std::min(4, count - s); ++k) {
      Rgb& pixel = pixels[index[k]];
      pixel = ink.Over(pixel);
    }
  }
}

// AVX-512 processors take the AVX2 form.
constexpr LaneKernel<void(const ClippedLine&, const double*, Rgb*, int)> kBlendWithin{
    &BlendWithinSse2, &BlendWithinAvx2, &BlendWithinAvx2};

}  // namespace

void Canvas::DrawClippedLine(const ClippedLine& line, const int within[4]) {
  const __m128d ax = _mm_set1_pd(line.ax), ay = _mm_set1_pd(line.ay);
  const __m128d ex = _mm_set1_pd(line.ex), ey = _mm_set1_pd(line.ey);
  const double* const fractions = line.steps <= kTabledSteps ? kFractions.Of(line.steps) : nullptr;
  // Samples s and s + 1, each worked out exactly as FloorInt(a + (s / divisor) e) would be: the
  // division (or its value from the table), product and sum are the same IEEE operations on
  // each lane. Columns in the low two lanes, rows in the high two.
  auto samples = [&](int s) {
    const __m128d t = fractions != nullptr
                          ? _mm_loadu_pd(fractions + s)
                          : _mm_div_pd(_mm_cvtepi32_pd(_mm_setr_epi32(s, s + 1, 0, 0)),
                                       _mm_set1_pd(line.divisor));
    return _mm_unpacklo_epi64(FloorPair(_mm_add_pd(ax, _mm_mul_pd(t, ex))),
                              FloorPair(_mm_add_pd(ay, _mm_mul_pd(t, ey))));
  };
  Rgb* const pixels = pixels_.data();
  const Ink& ink = *line.ink;

  // t = s / divisor grows with s and ends at exactly 1 (or stays 0), and each coordinate is an
  // addition and a product in t, rounded and floored, so it moves one way only: a line's first
  // and last samples bound all the others. When both lie within, no sample needs testing.
  const int columnFirst = FloorInt(line.ax), columnLast = FloorInt(line.ax + 1.0 * line.ex);
  const bool inside = std::min(columnFirst, columnLast) >= within[0] &&
                      std::max(columnFirst, columnLast) < within[2] && line.rowFirst >= within[1] &&
                      line.rowLast < within[3];
  // Most outline segments are a few pixels long and lie within: those go to the lanes of the
  // chosen instruction set (the AVX2 form indexes pixels in 32-bit lanes).
  if (inside && fractions != nullptr &&
      static_cast<int64_t>(width_) * height_ < (int64_t{1} << 31) &&
      RunLaneKernel(kBlendWithin, line, fractions, pixels, width_)) {
    return;
  }
  int from = 0, to = line.steps + 1;  // the samples [from, to) that may fall within
  if (!inside && line.steps >= 8) {
    // The samples within the rows form one run, found by bisection on the row, which moves
    // one way only.
    auto rowAt = [&](int s) {
      alignas(16) int xy[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(xy), samples(s));
      return xy[2];
    };
    const bool down = line.ey < 0;
    // The first sample in [lo, hi) past `row` in the line's direction, or hi.
    auto firstPast = [&](int lo, int hi, int row) {
      while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int r = rowAt(mid);
        if (down ? r < row : r >= row) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      return lo;
    };
    from = firstPast(0, to, down ? within[3] : within[1]);
    to = firstPast(from, to, down ? within[1] : within[3]);
  }
  auto blend = [&](int x, int y) {
    Rgb& pixel = pixels[Index(x, y)];
    pixel = ink.Over(pixel);
  };
  // With an odd count, the sample past the end is worked out but not drawn.
  if (inside) {
    for (int s = from; s < to; s += 2) {
      alignas(16) int xy[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(xy), samples(s));
      blend(xy[0], xy[2]);
      if (s + 1 < to) blend(xy[1], xy[3]);
    }
    return;
  }
  // The far end of a clipped segment lies on the clip edge itself.
  auto isWithin = [&](int x, int y) {
    return x >= within[0] && x < within[2] && y >= within[1] && y < within[3];
  };
  for (int s = from; s < to; s += 2) {
    alignas(16) int xy[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xy), samples(s));
    if (isWithin(xy[0], xy[2])) blend(xy[0], xy[2]);
    if (s + 1 < to && isWithin(xy[1], xy[3])) blend(xy[1], xy[3]);
  }
}

LinesInBand::LinesInBand(Canvas& canvas, const int clip[4], int top, int bottom)
    : canvas_(canvas),
      bounds_{double(clip[0]), double(clip[1]), double(clip[2]), double(clip[3])},
      band_{clip[0], std::max(top, clip[1]), clip[2], std::min(bottom, clip[3])} {}

void LinesInBand::Add(double x0, double y0, double x1, double y1, const Ink& ink) {
  ClippedLine line;
  if (ClipLineTo(bounds_, x0, y0, x1, y1, ink, line)) AddClipped(line);
}

void LinesInBand::Flush() {
  for (int k = 0; k < queued_; ++k) canvas_.DrawClippedLine(queue_[k], band_);
  queued_ = 0;
}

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
