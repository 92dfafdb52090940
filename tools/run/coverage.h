// How the items of one view cover the grid, worked out row by row from the span blocks alone:
// the cost follows the number of spans (and of the rows' columns where many items share a
// row), never a count per cell of the whole grid, which for the largest grid (kMaxGridCells
// columns and rows) would be four gigabytes. Each block's element 0 must hold the rows its item
// reaches, as the job writes it: only those rows of the block are read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::tools {

struct ViewCoverage {
  int64_t itemCells = 0;     // over all items, the grid cells each one covers
  int64_t coveredCells = 0;  // grid cells covered by at least one item
  int32_t most = 0;          // the largest number of items that cover one cell
};

// `onRows` (may be empty) hears how many rows are done.
ViewCoverage MeasureCoverage(const runtime::SpanView& blocks, int32_t view,
                             const std::function<void(int32_t)>& onRows = {});

// For each of `rows` (grid rows, each at most once, in any order), the number of items covering
// every cell of that row, counted by the lists' own counting (runtime::VisitTileCounts):
// `visit(k, counts)` is called once per k, in rising order of the rows, with counts[c] for c in
// 0 .. columns - 1, valid during the call only.
void VisitRowCounts(const runtime::SpanView& blocks, int32_t view, const std::vector<int32_t>& rows,
                    const std::function<void(size_t k, const uint32_t* counts)>& visit);

// The most memory the two functions above take for blocks of this shape, in bytes.
uint64_t CoverageWorkBytes(int64_t items, int32_t columns, int32_t rows);

}  // namespace footprint::tools
