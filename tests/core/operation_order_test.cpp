// The grid mapping and the row lines are rounded step by step in a fixed order, and that order
// decides on which side of a cell boundary a crossing falls. These cases sit within an ulp of a
// boundary, where any other grouping of the same products and sums gives a different answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/marking.h"
#include "support/reference_job.h"

namespace footprint {
namespace {

using testing::ReferenceJob;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A camera-like mapping of view-plane x onto 240 columns: gx = 240 ((x sx) + 0.5), with a scale
// that is not a power of two, so that every product rounds.
ReferenceJob CameraColumns() {
  ReferenceJob r;
  r.job.viewScaleOffset[0] = {0x1.f2d4a4p-2f, 0.5f, 0.5f, 0.5f};
  r.job.gridScale = {240.0f, 9.0f};
  r.Resize(240, 9);
  r.ResetIndex();
  return r;
}

struct ColumnCase {
  float x;
  int16_t column;
};

// Each x puts gx within a few ulps of a column boundary. Grouped as written,
// 240 ((x sx) + 0.5), the first case gives gx = 0x1.ffffep-1, just short of column 1;
// distributing the grid scale, (240 (x sx)) + 120, reaches 1.0, and folding the scales,
// (x (sx 240)) + 120, lands elsewhere in other cases.
constexpr ColumnCase kColumnCases[] = {
    {-0x1.0491a2p+0f, 0}, {-0x1.003088p+0f, 2}, {-0x1.fbfff6p-1f, 3},
    {-0x1.fbfff4p-1f, 3}, {-0x1.f79edap-1f, 4}, {-0x1.ea7b8ap-1f, 7},
};

TEST(OperationOrder, MarkColumnScalesThenOffsetsThenMapsToTheGrid) {
  for (const ColumnCase& c : kColumnCases) {
    ReferenceJob r = CameraColumns();
    RowSpan lineSpan = kEmptySpan;
    MarkColumn(r.job, c.x, lineSpan);
    EXPECT_EQ(lineSpan, (RowSpan{c.column, c.column})) << std::hexfloat << c.x;
  }
}

// MarkPoint maps x the same way (and y likewise).
TEST(OperationOrder, MarkPointMapsLikeMarkColumn) {
  for (const ColumnCase& c : kColumnCases) {
    ReferenceJob r = CameraColumns();
    MarkPoint(r.job, c.x, 0.0f);
    EXPECT_EQ(r.Row(4), (RowSpan{c.column, c.column})) << std::hexfloat << c.x;
    ReferenceJob s = CameraColumns();
    MarkPointScalar(s.job, c.x, 0.0f);
    EXPECT_EQ(s.Row(4), (RowSpan{c.column, c.column})) << std::hexfloat << c.x;
  }
}

// RowLineY(k) = ((k rowStep) extent) + bottom on a 135-row view of +-tan 30 degrees. Folding
// rowStep into the extent first, or multiplying k by the extent first, moves these lines by an
// ulp.
TEST(OperationOrder, RowLineYStepsThenScalesThenOffsets) {
  ReferenceJob r;
  r.job.viewBottom[0] = -0x1.279a74p-1f;
  r.job.viewTop[0] = 0x1.279a74p-1f;
  r.job.rowStep = 0x1.e573acp-8f;  // 1 / 135
  r.Resize(16, 135);
  r.ResetIndex();
  const struct {
    int32_t k;
    float y;
  } cases[] = {{18, -0x1.b18d34p-2f}, {20, -0x1.a008c8p-2f}, {24, -0x1.7cfff8p-2f}};
  for (const auto& c : cases) {
    EXPECT_EQ(Bits(RowLineY(r.job, c.k)), Bits(c.y)) << "line " << c.k;
  }
}

}  // namespace
}  // namespace footprint
