// Box scenes on the reference view whose blocks were worked out by hand, shared by the tests
// that call the box routine directly and the tests that run it through the shipped library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/reference_job.h"

namespace footprint::testing {

inline BoxRecord MakeBox(float3 center, float3 extents) {
  BoxRecord box;
  std::memset(&box, 0, sizeof box);
  box.center = center;
  box.extents = extents;
  return box;
}

// `span` repeated for rows first..last.
inline std::vector<RowSpan> RepeatedSpan(int32_t first, int32_t last, RowSpan span) {
  return std::vector<RowSpan>(static_cast<size_t>(last - first + 1), span);
}

// A block with the row range `rowRange` and `rows` as the spans of rows firstRow, firstRow + 1...
inline ExpectedBlock BlockFromRow(RowSpan rowRange, int32_t firstRow, std::vector<RowSpan> rows) {
  ExpectedBlock e{rowRange, {}};
  for (size_t n = 0; n < rows.size(); ++n) {
    e.rows.emplace_back(firstRow + static_cast<int32_t>(n), rows[n]);
  }
  return e;
}

struct BoxExample {
  std::string name;
  BoxRecord box;
  bool orthographic;
  ExpectedBlock expected;
};

// Scenes worked out by hand on the reference grid: column c covers view-plane x from
// c / 8 - 1 to (c + 1) / 8 - 1, row r covers y from 2r / 9 - 1 to 2(r + 1) / 9 - 1, and row
// line k lies at y = 2k / 9 - 1. Every vertex and crossing is placed well inside its cell.
inline std::vector<BoxExample> HandWorkedBoxExamples() {
  return {
      // The near face, at depth 3, outlines the rest: x from -0.3 to 0.367 (columns 5 to 10),
      // y from -0.25 to 0.283 (rows 3 to 5); lines 4 and 5 cross its sides, lines 3 and 6 miss.
      {"in front of the camera", MakeBox({0.1f, 0.05f, -4}, {1, 0.8f, 1}), false,
       BlockFromRow({3, 5}, 3, RepeatedSpan(3, 5, {5, 10}))},
      // The same box seen orthographically: x -0.9..1.1 (column 0 to beyond the right edge),
      // y -0.75..0.85 (rows 1 to 8); lines 2 to 8 cross its sides, lines 1 and 9 miss.
      {"in front of the camera, orthographic", MakeBox({0.1f, 0.05f, -4}, {1, 0.8f, 1}), true,
       BlockFromRow({1, 8}, 1, RepeatedSpan(1, 8, {0, 16}))},
      // Depths 0 to 0.6: the near plane at 0.1 cuts the four long edges; the section projects
      // to x -0.3..0.7 (columns 5 to 13), y -0.3..0.5 (rows 3 to 6) and outlines everything.
      {"cut by the near plane", MakeBox({0.02f, 0.01f, -0.3f}, {0.05f, 0.04f, 0.3f}), false,
       BlockFromRow({3, 6}, 3, RepeatedSpan(3, 6, {5, 13}))},
      // x 0.6..1.2 runs past the right edge (column 16 stands for beyond it), y -0.1..0.3 gives
      // rows 4 and 5; only line 5 crosses. Front and back faces coincide in this projection.
      {"across the right edge", MakeBox({0.9f, 0.1f, -5}, {0.3f, 0.2f, 1}), true,
       BlockFromRow({4, 5}, 4, RepeatedSpan(4, 5, {12, 16}))},
      // x -1.3..-0.9 and y 0.9..1.4 at depth 2..2.5: the near face projects to x -0.65..-0.45,
      // y 0.45..0.7, the far face to x -0.52..-0.36, y 0.36..0.56, so the outline takes its left
      // and top from the near face and its right and bottom from the far one: columns 2 to 5,
      // rows 6 and 7. Line 7 (y 0.556) meets x = -0.65 and x = -0.36; lines 6 and 8 miss.
      {"perspective, off centre", MakeBox({-1.1f, 1.15f, -2.25f}, {0.2f, 0.25f, 0.25f}), false,
       BlockFromRow({6, 7}, 6, RepeatedSpan(6, 7, {2, 5}))},
      // The camera is inside: the near section reaches x and y of +-100, every row line meets
      // its vertical sides beyond both edges.
      {"containing the whole grid", MakeBox({0, 0, 0}, {10, 10, 10}), false,
       BlockFromRow({0, 8}, 0, RepeatedSpan(0, 8, {-1, 16}))},
      // A box of no size: eight equal points, an outline of two, one cell at (0.15, -0.1). Its
      // edges are parallel to every row line, so the lines around row 4 add nothing.
      {"a single point", MakeBox({0.3f, -0.2f, -2}, {0, 0, 0}), false,
       BlockFromRow({4, 4}, 4, {{9, 9}})},
      // Every x is NaN: the points are appended and walked, but none is marked, so the row range
      // stays empty through the clamp and is written back as the empty span.
      {"NaN x everywhere", MakeBox({std::nanf(""), 0, -5}, {1, 1, 1}), false,
       BlockFromRow(kEmptySpan, 0, {})},
      // Wholly above the grid: its vertices widen the row range to the last row only and no
      // row span; no row line is crossed.
      {"above the grid", MakeBox({0, 3, -5}, {0.5f, 0.5f, 0.5f}), true,
       BlockFromRow({8, 8}, 0, {})},
  };
}

}  // namespace footprint::testing
