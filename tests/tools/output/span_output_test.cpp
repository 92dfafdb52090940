// The span files, in process: exact round trips, their layouts, and malformed files refused at
// the value they name.
#include "tools/output/span_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "tools/check/pinned_random.h"
#include "tools/scene/input_error.h"

namespace footprint::tools {
namespace {

// The size test must come before the loop, which indexes b.spans by a's count. Layouts are
// compared whole, so two tables with the same rows at different strides count as different.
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
SpanTable RandomTable(PinnedRandom& random) {
  SpanTable t;
  // Each block takes 13 elements, the row range first and then one span for each of the 12 rows,
  // so 2 views of 5 items need 130 spans.
  t.layout = {.views = 2, .items = 5, .columns = 40, .rows = 12, .spansPerItem = 13};
  t.kinds = {"sphere", "cone", "kind 7", "box", "box"};
  for (size_t n = 0; n < size_t{2} * 5 * 13; ++n) {
    // Subtracting one lets a draw of 0 become -1, the marker left of column 0.
    const int32_t a = static_cast<int32_t>(random.Below(43)) - 1;
    const int32_t b = static_cast<int32_t>(random.Below(43)) - 1;
    // Ordering the two ends keeps first <= last in the spans that aren't empty. The row range is
    // drawn like any row, so it need not agree with the rows after it.
    t.spans.push_back(random.Below(3) == 0 ? kEmptySpan
                                           : RowSpan{static_cast<int16_t>(std::min(a, b)),
                                                     static_cast<int16_t>(std::max(a, b))});
  }
  return t;
}

TEST(SpanOutput, JsonRoundTripsExactly) {
  // One generator serves all rounds, so each continues the sequence instead of repeating the first
  // table.
  PinnedRandom random(7);
  for (int round = 0; round < 20; ++round) {
    const SpanTable t = RandomTable(random);
    EXPECT_TRUE(Same(ParseSpansJson(FormatSpansJson(t), "spans.json"), t));
  }
}

TEST(SpanOutput, JsonLayout) {
  SpanTable t;
  t.layout = {.views = 1, .items = 1, .columns = 16, .rows = 2, .spansPerItem = 3};
  t.kinds = {"sphere"};
  // In block order: the row range 0 to 1, row 0 from -1 to 3, and row 1 empty.
  t.spans = {{0, 1}, {-1, 3}, kEmptySpan};
  const auto doc = nlohmann::json::parse(FormatSpansJson(t));
  EXPECT_EQ(doc["blocks"][0]["rowRange"], nlohmann::json::parse("[0, 1]"));
  EXPECT_EQ(doc["blocks"][0]["rows"], nlohmann::json::parse("[[-1, 3], null]"));
  // The empty row 1 gets no CSV line, while JSON keeps it as null to hold its place.
  EXPECT_EQ(FormatSpansCsv(t),
            "view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name\n"
            "0,0,sphere,0,1,0,-1,3,\n");
  // Column -1 lies outside the grid, so row 0 counts columns 0 to 3, and the empty row adds
  // nothing.
  EXPECT_EQ(CoveredCells(t.Blocks(), 0, 0), 4);
}

// A run's blocks may lie further apart than rows + 1 elements: the files hold the same rows,
// and the elements between the blocks are never read.
TEST(SpanOutput, WiderBlockStrideWritesTheSameFiles) {
  PinnedRandom random(11);
  const SpanTable tight = RandomTable(random);
  SpanTable wide = tight;
  const int32_t gap = 3;
  wide.layout.spansPerItem = tight.layout.spansPerItem + gap;
  wide.spans.clear();
  for (size_t block = 0; block < size_t{2} * 5; ++block) {
    const auto first = tight.spans.begin() + static_cast<ptrdiff_t>(block * 13);
    wide.spans.insert(wide.spans.end(), first, first + 13);
    // The filler spans all 40 columns, so reading it as a row would change the files or the
    // counts.
    wide.spans.insert(wide.spans.end(), gap, RowSpan{0, 39});
  }
  EXPECT_EQ(FormatSpansJson(wide), FormatSpansJson(tight));
  EXPECT_EQ(FormatSpansCsv(wide), FormatSpansCsv(tight));
  for (int32_t item = 0; item < 5; ++item) {
    // View 1 avoids the very first block, which starts at element 0 whatever the stride.
    EXPECT_EQ(CoveredCells(wide.Blocks(), 1, item), CoveredCells(tight.Blocks(), 1, item));
  }
}

TEST(SpanOutput, CsvKeepsEmptyBlocks) {
  SpanTable t;
  t.layout = {.views = 1, .items = 1, .columns = 4, .rows = 1, .spansPerItem = 2};
  t.kinds = {"kind 3"};
  t.spans = {kEmptySpan, kEmptySpan};
  // A block without any rows still gets one line, with its range and row fields blank, so the item
  // isn't lost.
  EXPECT_EQ(FormatSpansCsv(t),
            "view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name\n0,0,kind 3,,,,,,\n");
}

TEST(SpanOutput, MalformedSpanFilesNameTheirPointer) {
  // The cases are a range whose first exceeds its last, no rows where one is declared, a view
  // count refused ahead of the empty block list, and a column end too large for int16_t.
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
      // Without this, a file parsed without an exception would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.pointer(), c.pointer) << e.what();
    }
  }
}

}  // namespace
}  // namespace footprint::tools
