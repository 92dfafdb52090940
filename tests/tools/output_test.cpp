// The span and picture writers, in process: exact round trips and well-formed files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "core/instruction_set.h"
#include "tools/output/span_output.h"
#include "tools/picture/canvas.h"
#include "tools/scene/input_error.h"

namespace footprint::tools {
namespace {

bool Same(const SpanTable& a, const SpanTable& b) {
  if (a.layout != b.layout || a.kinds != b.kinds || a.spans.size() != b.spans.size()) {
    return false;
  }
  for (size_t n = 0; n < a.spans.size(); ++n) {
    if (a.spans[n].first != b.spans[n].first || a.spans[n].last != b.spans[n].last) return false;
  }
  return true;
}

// Blocks of random spans, the empty span and the edge markers -1 and columns among them.
SpanTable RandomTable(std::mt19937& random) {
  SpanTable t;
  t.layout = {.views = 2, .items = 5, .columns = 40, .rows = 12, .spansPerItem = 13};
  t.kinds = {"sphere", "cone", "kind 7", "box", "box"};
  for (size_t n = 0; n < size_t{2} * 5 * 13; ++n) {
    const int32_t a = static_cast<int32_t>(random() % 43) - 1;
    const int32_t b = static_cast<int32_t>(random() % 43) - 1;
    t.spans.push_back(random() % 3 == 0 ? kEmptySpan
                                        : RowSpan{static_cast<int16_t>(std::min(a, b)),
                                                  static_cast<int16_t>(std::max(a, b))});
  }
  return t;
}

TEST(SpanOutput, JsonRoundTripsExactly) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const SpanTable t = RandomTable(random);
    EXPECT_TRUE(Same(ParseSpansJson(FormatSpansJson(t), "spans.json"), t));
  }
}

TEST(SpanOutput, JsonLayout) {
  SpanTable t;
  t.layout = {.views = 1, .items = 1, .columns = 16, .rows = 2, .spansPerItem = 3};
  t.kinds = {"sphere"};
  t.spans = {{0, 1}, {-1, 3}, kEmptySpan};
  const auto doc = nlohmann::json::parse(FormatSpansJson(t));
  EXPECT_EQ(doc["blocks"][0]["rowRange"], nlohmann::json::parse("[0, 1]"));
  EXPECT_EQ(doc["blocks"][0]["rows"], nlohmann::json::parse("[[-1, 3], null]"));
  EXPECT_EQ(FormatSpansCsv(t),
            "view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name\n"
            "0,0,sphere,0,1,0,-1,3,\n");
  EXPECT_EQ(CoveredCells(t.Blocks(), 0, 0), 4);
}

// A run's blocks may lie further apart than rows + 1 elements: the files hold the same rows,
// and the elements between the blocks are never read.
TEST(SpanOutput, WiderBlockStrideWritesTheSameFiles) {
  std::mt19937 random(11);
  const SpanTable tight = RandomTable(random);
  SpanTable wide = tight;
  const int32_t gap = 3;
  wide.layout.spansPerItem = tight.layout.spansPerItem + gap;
  wide.spans.clear();
  for (size_t block = 0; block < size_t{2} * 5; ++block) {
    const auto first = tight.spans.begin() + static_cast<ptrdiff_t>(block * 13);
    wide.spans.insert(wide.spans.end(), first, first + 13);
    wide.spans.insert(wide.spans.end(), gap, RowSpan{0, 39});
  }
  EXPECT_EQ(FormatSpansJson(wide), FormatSpansJson(tight));
  EXPECT_EQ(FormatSpansCsv(wide), FormatSpansCsv(tight));
  for (int32_t item = 0; item < 5; ++item) {
    EXPECT_EQ(CoveredCells(wide.Blocks(), 1, item), CoveredCells(tight.Blocks(), 1, item));
  }
}

TEST(SpanOutput, CsvKeepsEmptyBlocks) {
  SpanTable t;
  t.layout = {.views = 1, .items = 1, .columns = 4, .rows = 1, .spansPerItem = 2};
  t.kinds = {"kind 3"};
  t.spans = {kEmptySpan, kEmptySpan};
  EXPECT_EQ(FormatSpansCsv(t),
            "view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name\n0,0,kind 3,,,,,,\n");
}

TEST(SpanOutput, MalformedSpanFilesNameTheirPointer) {
  const struct {
    const char* text;
    const char* pointer;
  } cases[] = {
      {R"({"columns":4,"rows":1,"views":1,"items":1,"blocks":[{"view":0,"item":0,"kind":"box","rowRange":[2,1],"rows":[null]}]})",
       "/blocks/0/rowRange"},
      {R"({"columns":4,"rows":1,"views":1,"items":1,"blocks":[{"view":0,"item":0,"kind":"box","rowRange":null,"rows":[]}]})",
       "/blocks/0/rows"},
      {R"({"columns":4,"rows":1,"views":3,"items":1,"blocks":[]})", "/views"},
      {R"({"columns":4,"rows":1,"views":1,"items":1,"blocks":[{"view":0,"item":0,"kind":"box","rowRange":null,"rows":[[0,40000]]}]})",
       "/blocks/0/rows/0/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseSpansJson(c.text, "spans.json");
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.pointer(), c.pointer) << e.what();
    }
  }
}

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
  std::mt19937 random(7);
  std::uniform_real_distribution<double> near(-40.0, 440.0), shortStep(-3.0, 3.0);
  const int clip[4] = {20, 10, 380, 290};  // several bands of rows, and a margin outside
  struct Line {
    double x0, y0, x1, y1;
    int ink;
  };
  std::vector<Line> lines;
  for (int n = 0; n < 150000; ++n) {
    const double x0 = near(random), y0 = near(random);
    const bool isShort = n % 10 != 0;
    const double x1 = isShort ? x0 + shortStep(random) : near(random);
    const double y1 = n % 97 == 0 ? y0 : isShort ? y0 + shortStep(random) : near(random);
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
