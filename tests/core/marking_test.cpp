#include "core/marking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/reference_job.h"

namespace footprint {
namespace {

using testing::ReferenceJob;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The reference view maps view-plane x to grid x as gx = 16 * (x * 0.5 + 0.5); this is the
// view-plane x that lands exactly on gx (or on the float nearest to it).
float ViewXForGrid(float gx) {
  return ((gx / 16.0f) - 0.5f) / 0.5f;
}

// A job whose view maps view-plane x straight to grid x (scale 1, offset 0, grid scale 1), so
// that a test can hand MarkPoint an exact grid coordinate.
ReferenceJob UnitJob() {
  ReferenceJob r;
  r.job.gridScale = {1.0f, 1.0f};
  r.job.viewScaleOffset[0] = {1.0f, 1.0f, 0.0f, 0.0f};
  r.ResetIndex();
  return r;
}

TEST(EmptySpan, IsTheWord0x80007fff) {
  uint32_t word;
  std::memcpy(&word, &kEmptySpan, sizeof word);
  EXPECT_EQ(word, kEmptySpanWord);
}

struct ColumnCase {
  float gx;
  int32_t column;
};

class MarkPointColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(MarkPointColumn, MapsGridXToColumn) {
  ReferenceJob r = UnitJob();
  MarkPoint(r.job, GetParam().gx, 4.5f);
  EXPECT_EQ(r.Row(4), (RowSpan{static_cast<int16_t>(GetParam().column),
                               static_cast<int16_t>(GetParam().column)}));
  EXPECT_EQ(r.job.rowMin, 4);
  EXPECT_EQ(r.job.rowMax, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, MarkPointColumn,
    ::testing::Values(ColumnCase{3.0f, 3}, ColumnCase{std::nextafter(3.0f, 0.0f), 2},
                      ColumnCase{-0.5f, -1}, ColumnCase{-0.0f, 0}, ColumnCase{16.0f + 5.2f, 16},
                      ColumnCase{16.0f, 16}, ColumnCase{15.999f, 15}, ColumnCase{kInf, 16},
                      ColumnCase{-kInf, -1}, ColumnCase{-1e30f, -1}, ColumnCase{1e30f, 16}));

TEST(MarkPoint, FollowsTheViewScaleAndOffset) {
  ReferenceJob r;
  r.ResetIndex();
  MarkPoint(r.job, ViewXForGrid(3.0f), 0.0f);  // view y 0 is grid y 4.5
  EXPECT_EQ(r.Row(4), (RowSpan{3, 3}));
  EXPECT_EQ(r.RowRange(), kEmptySpan);  // only WriteRowRange writes element 0
}

TEST(MarkPoint, RowsOffTheGridWidenTheRangeButNoSpan) {
  ReferenceJob r = UnitJob();
  MarkPoint(r.job, 5.0f, 9.5f);  // rows + 0.5
  EXPECT_EQ(r.job.rowMin, 8);
  EXPECT_EQ(r.job.rowMax, 8);
  MarkPoint(r.job, 5.0f, -3.0f);
  EXPECT_EQ(r.job.rowMin, 0);
  EXPECT_EQ(r.job.rowMax, 8);
  for (int32_t row = 0; row < 9; ++row) EXPECT_EQ(r.Row(row), kEmptySpan) << row;
}

TEST(MarkPoint, NaNInEitherCoordinateMarksNothing) {
  for (auto [x, y] : {std::pair{kNaN, 4.5f}, std::pair{4.5f, kNaN}, std::pair{kNaN, kNaN}}) {
    ReferenceJob r = UnitJob();
    MarkPoint(r.job, x, y);
    EXPECT_EQ(r.job.rowMin, kEmptyFirst);
    EXPECT_EQ(r.job.rowMax, kEmptyLast);
    for (const RowSpan& s : r.spans) EXPECT_EQ(s, kEmptySpan);
  }
}

TEST(MarkPoint, InfiniteRowsClampToTheGridEdges) {
  ReferenceJob r = UnitJob();
  MarkPoint(r.job, 2.0f, kInf);
  MarkPoint(r.job, 2.0f, -kInf);
  EXPECT_EQ(r.job.rowMin, 0);
  EXPECT_EQ(r.job.rowMax, 8);
  for (int32_t row = 0; row < 9; ++row) EXPECT_EQ(r.Row(row), kEmptySpan) << row;
}

TEST(MarkPoint, MarkingTwiceEqualsMarkingOnce) {
  ReferenceJob once = UnitJob();
  ReferenceJob twice = UnitJob();
  MarkPoint(once.job, 7.25f, 2.5f);
  MarkPoint(twice.job, 7.25f, 2.5f);
  MarkPoint(twice.job, 7.25f, 2.5f);
  EXPECT_EQ(once.spans, twice.spans);
  EXPECT_EQ(once.job.rowMin, twice.job.rowMin);
  EXPECT_EQ(once.job.rowMax, twice.job.rowMax);
}

TEST(MarkColumn, ClampsAndDropsNaN) {
  ReferenceJob r = UnitJob();
  RowSpan line = kEmptySpan;
  MarkColumn(r.job, kNaN, line);
  EXPECT_EQ(line, kEmptySpan);
  MarkColumn(r.job, 4.75f, line);
  EXPECT_EQ(line, (RowSpan{4, 4}));
  MarkColumn(r.job, -kInf, line);
  MarkColumn(r.job, 1e9f, line);
  EXPECT_EQ(line, (RowSpan{-1, 16}));
}

TEST(RowLineY, RunsFromBottomToTop) {
  ReferenceJob r;
  r.ResetIndex();
  EXPECT_EQ(RowLineY(r.job, 0), -1.0f);
  // (((float)9 * (1/9)) * 2) + -1 in single precision, each step rounded.
  const float step = 1.0f / 9.0f;
  EXPECT_EQ(RowLineY(r.job, 9), ((9.0f * step) * 2.0f) + -1.0f);
  EXPECT_EQ(RowLineY(r.job, 3), ((3.0f * step) * 2.0f) + -1.0f);
}

TEST(WidenLineRows, EdgeLinesWidenOneRow) {
  ReferenceJob r;
  r.ResetIndex();
  WidenLineRows(r.job, 0, RowSpan{2, 5});
  EXPECT_EQ(r.Row(0), (RowSpan{2, 5}));
  WidenLineRows(r.job, 9, RowSpan{7, 8});
  EXPECT_EQ(r.Row(8), (RowSpan{7, 8}));
  for (int32_t row = 1; row < 8; ++row) EXPECT_EQ(r.Row(row), kEmptySpan) << row;
  EXPECT_EQ(r.RowRange(), kEmptySpan);
  WidenLineRows(r.job, 4, kEmptySpan);  // an empty line span changes nothing
  EXPECT_EQ(r.Row(3), kEmptySpan);
  EXPECT_EQ(r.Row(4), kEmptySpan);
}

TEST(RowRange, NothingMarkedStaysEmptyAndWalksNoLine) {
  ReferenceJob r;
  r.ResetIndex();
  ClampRowRange(r.job);
  EXPECT_EQ(r.job.rowMin, kEmptyFirst);
  EXPECT_EQ(r.job.rowMax, kEmptyLast);
  int lines = 0;
  ScanRowLines(r.job, [&](float, RowSpan&) { ++lines; });
  EXPECT_EQ(lines, 0);
  WriteRowRange(r.job);
  EXPECT_EQ(r.RowRange(), kEmptySpan);
}

TEST(ScanRowLines, WalksFromLowerLineOfFirstRowToUpperLineOfLast) {
  ReferenceJob r;
  r.ResetIndex();
  r.job.rowMin = 2;
  r.job.rowMax = 4;
  ClampRowRange(r.job);
  std::vector<float> ys;
  ScanRowLines(r.job, [&](float y, RowSpan& line) {
    ys.push_back(y);
    MarkColumn(r.job, 0.0f, line);  // every line crosses at view x 0, column 8
  });
  ASSERT_EQ(ys.size(), 4u);
  for (int32_t k = 2; k <= 5; ++k) EXPECT_EQ(ys[static_cast<size_t>(k - 2)], RowLineY(r.job, k));
  WriteRowRange(r.job);
  EXPECT_EQ(r.RowRange(), (RowSpan{2, 4}));
  for (int32_t row = 1; row <= 5; ++row) EXPECT_EQ(r.Row(row), (RowSpan{8, 8})) << row;
  EXPECT_EQ(r.Row(0), kEmptySpan);
  EXPECT_EQ(r.Row(6), kEmptySpan);
}

TEST(ClampRowRange, ClampsToTheGrid) {
  ReferenceJob r;
  r.ResetIndex();
  r.job.rowMin = -4;
  r.job.rowMax = 30;
  ClampRowRange(r.job);
  EXPECT_EQ(r.job.rowMin, 0);
  EXPECT_EQ(r.job.rowMax, 8);
}

// On the tallest grid an item that reaches the top row ends on line 32767; the walk must stop
// there and write nothing past the block.
TEST(ScanRowLines, EndsOnTheLastLineOfTheTallestGrid) {
  ReferenceJob r;
  r.Resize(1, 32767);
  r.spans.push_back(RowSpan{123, 456});  // a guard element just past the block
  r.ResetIndex();
  r.spans.back() = RowSpan{123, 456};
  r.job.rowStep = 1.0f / 32767.0f;
  r.job.gridScale = {1.0f, 32767.0f};
  MarkPoint(r.job, 0.0f, 1e9f);  // above the grid: the range reaches the top row
  MarkPoint(r.job, 0.0f, -1e9f);
  ClampRowRange(r.job);
  EXPECT_EQ(r.job.rowMin, 0);
  EXPECT_EQ(r.job.rowMax, 32766);
  int64_t lines = 0;
  int32_t lastK = 0;
  ScanRowLines(r.job, [&](float, RowSpan& line) {
    ++lines;
    MarkColumn(r.job, 0.0f, line);
    lastK = static_cast<int32_t>(lines - 1);
  });
  EXPECT_EQ(lines, 32768);
  EXPECT_EQ(lastK, 32767);
  EXPECT_EQ(r.Row(32766), (RowSpan{0, 0}));
  EXPECT_EQ(r.spans.back(), (RowSpan{123, 456}));
}

}  // namespace
}  // namespace footprint
