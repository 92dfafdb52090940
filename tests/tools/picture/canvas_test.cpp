// The picture's canvas, in process: its PNG round trip, its clip rectangle, and lines drawn band
// by band against the same lines drawn whole.
#include "tools/picture/canvas.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/instruction_set.h"
#include "tools/check/pinned_random.h"

namespace footprint::tools {
namespace {

TEST(Canvas, PngRoundTripsEveryPixel) {
  Canvas canvas(37, 21, Rgb{1, 2, 3});
  canvas.Fill(3, 4, 10, 12, Rgb{200, 100, 50});
  canvas.Line(-100.0, -50.0, 500.0, 300.0, Rgb{255, 255, 255});
  canvas.Text(2, 2, "0123 view", Rgb{9, 8, 7}, 1);
  const Canvas back = DecodePng(EncodePng(canvas));
  ASSERT_EQ(back.width(), 37);
  ASSERT_EQ(back.height(), 21);
  EXPECT_TRUE(back.pixels() == canvas.pixels());
  EXPECT_THROW(DecodePng("not a png"), std::runtime_error);
  EXPECT_THROW(DecodePng(EncodePng(canvas).substr(0, 60)), std::runtime_error);
}

TEST(Canvas, LinesStayInsideTheClipRectangle) {
  Canvas canvas(20, 20, Rgb{0, 0, 0});
  canvas.SetClip(5, 5, 10, 10);
  canvas.Line(0.5, 0.5, 19.5, 19.5, Rgb{255, 0, 0});
  canvas.Line(-1e12, 7.5, 1e12, 7.5, Rgb{255, 0, 0});
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 10 && y >= 5 && y < 10;
      if (!inside) {
        EXPECT_EQ(canvas.At(x, y), (Rgb{0, 0, 0})) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(canvas.At(7, 7), (Rgb{255, 0, 0}));
  EXPECT_EQ(canvas.At(9, 7), (Rgb{255, 0, 0}));
}

// Lines drawn band of rows by band of rows, each band taking every line in turn, leave every
// pixel as the same lines drawn whole one after the other: lines across several bands, lines
// off the rectangle or crossing it, lines a pixel long and the zero-length line, in two
// translucent inks laid over each other many times; bands of uneven heights, one of them a
// single row, and a band reaching past the rectangle, drawn in any order and two at once. The
// whole lines are drawn on the plain path (kScalar), the bands in the lanes of every instruction
// set the processor runs.
TEST(Canvas, LinesDrawnBandByBandLeaveTheSamePixels) {
  PinnedRandom random(7);
  const auto near = [&] { return random.UniformDouble(-40.0, 440.0); };
  const auto shortStep = [&] { return random.UniformDouble(-3.0, 3.0); };
  const int clip[4] = {20, 10, 380, 290};  // several bands of rows, and a margin outside
  struct Line {
    double x0, y0, x1, y1;
    int ink;
  };
  std::vector<Line> lines;
  for (int n = 0; n < 150000; ++n) {
    const double x0 = near(), y0 = near();
    const bool isShort = n % 10 != 0;
    const double x1 = isShort ? x0 + shortStep() : near();
    const double y1 = n % 97 == 0 ? y0 : isShort ? y0 + shortStep() : near();
    lines.push_back({x0, y0, n % 101 == 0 ? x0 : x1, y1, n % 2});
  }
  const Ink inks[2] = {Ink(Rgb{255, 255, 255}, 0.45), Ink(Rgb{255, 190, 90}, 0.45)};
  Canvas one(400, 300, Rgb{12, 12, 16});
  const InstructionSet chosen = gInstructionSet;
  gInstructionSet = InstructionSet::kScalar;
  for (const Line& l : lines) one.LineWithin(clip, l.x0, l.y0, l.x1, l.y1, inks[l.ink]);
  for (int32_t set = 1; set <= static_cast<int32_t>(DetectInstructionSet()); ++set) {
    SCOPED_TRACE("instruction set " + std::to_string(set));
    gInstructionSet = static_cast<InstructionSet>(set);
    Canvas banded(400, 300, Rgb{12, 12, 16});
    auto drawBand = [&](int top, int bottom) {
      LinesInBand band(banded, clip, top, bottom);
      for (const Line& l : lines) band.Add(l.x0, l.y0, l.x1, l.y1, inks[l.ink]);
    };
    std::thread other([&] {
      drawBand(150, 151);
      drawBand(151, 400);
    });
    drawBand(77, 150);
    drawBand(0, 77);
    other.join();
    EXPECT_TRUE(banded.pixels() == one.pixels());
  }
  gInstructionSet = chosen;
}

}  // namespace
}  // namespace footprint::tools
