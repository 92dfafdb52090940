#include "tools/run/coverage.h"

#include <algorithm>
#include <utility>

#include "footprint/tile_lists.h"

namespace footprint::tools {

namespace {

// Rows are handled in groups so that each item's block is read in runs of neighbouring rows;
// a group's per-row arrays take at most about kGroupBytes.
constexpr uint64_t kGroupBytes = uint64_t{8} << 20;

int32_t GroupRows(uint64_t bytesPerRow) {
  return static_cast<int32_t>(
      std::clamp<uint64_t>(kGroupBytes / std::max<uint64_t>(bytesPerRow, 1), 1, 256));
}

// Many items for the row width: per row a difference array over the columns (+1 where a span
// starts, -1 after it ends), summed from the left.
bool CountsPerColumn(int64_t items, int32_t columns) {
  return items * 8 >= columns;
}

// Few items for the row width: per row the spans' ends, sorted and swept from the left.
void SweepRow(std::vector<std::pair<int32_t, int32_t>>& ends, ViewCoverage& out) {
  std::sort(ends.begin(), ends.end());
  int32_t depth = 0;
  for (size_t n = 0; n < ends.size(); ++n) {
    // Between this end and the next, `depth` items cover each column.
    depth += ends[n].second;
    out.most = std::max(out.most, depth);
    if (depth > 0 && n + 1 < ends.size()) out.coveredCells += ends[n + 1].first - ends[n].first;
  }
}

}  // namespace

uint64_t CoverageWorkBytes(int64_t items, int32_t columns, int32_t rows) {
  // The counts: the lists' scratch, and where each row stands among those asked for.
  const uint64_t counting =
      runtime::ConversionScratchBytes(columns, rows, static_cast<int32_t>(items)) +
      static_cast<uint64_t>(rows) * sizeof(int64_t);
  if (CountsPerColumn(items, columns)) return counting;
  const uint64_t perRowEnds =
      static_cast<uint64_t>(items) * 2 * sizeof(std::pair<int32_t, int32_t>);
  return std::max(counting, static_cast<uint64_t>(GroupRows(perRowEnds)) * perRowEnds);
}

void VisitRowCounts(const runtime::SpanView& blocks, int32_t view, const std::vector<int32_t>& rows,
                    const std::function<void(size_t, const uint32_t*)>& visit) {
  if (rows.empty()) return;
  // Where each grid row stands in `rows`, for the rows of the range between the lowest and the
  // highest asked for, counted in rising order.
  std::vector<int64_t> slot(static_cast<size_t>(blocks.layout().rows), -1);
  for (size_t k = 0; k < rows.size(); ++k)
    slot[static_cast<size_t>(rows[k])] = static_cast<int64_t>(k);
  const auto [lowest, highest] = std::minmax_element(rows.begin(), rows.end());
  runtime::VisitTileCounts(blocks, view, *lowest, *highest,
                           [&](int32_t row, const uint32_t* counts) {
                             const int64_t k = slot[static_cast<size_t>(row)];
                             if (k >= 0) visit(static_cast<size_t>(k), counts);
                           });
}

ViewCoverage MeasureCoverage(const runtime::SpanView& blocks, int32_t view,
                             const std::function<void(int32_t)>& onRows) {
  const runtime::SpanLayout& l = blocks.layout();
  ViewCoverage out;
  for (int32_t item = 0; item < l.items; ++item) {
    const runtime::CellRange touched = blocks.Rows(view, item);
    for (int32_t r = touched.first; r <= touched.last; ++r) {
      out.itemCells += blocks.Columns(view, item, r).count();
    }
  }

  if (CountsPerColumn(l.items, l.columns)) {
    runtime::VisitTileCounts(blocks, view, 0, l.rows - 1, [&](int32_t row, const uint32_t* counts) {
      for (int32_t c = 0; c < l.columns; ++c) {
        out.coveredCells += counts[c] > 0 ? 1 : 0;
        out.most = std::max(out.most, static_cast<int32_t>(counts[c]));
      }
      if (onRows && (row + 1) % 64 == 0) onRows(row + 1);
    });
    return out;
  }

  const int32_t group =
      GroupRows(static_cast<uint64_t>(l.items) * 2 * sizeof(std::pair<int32_t, int32_t>));
  std::vector<std::vector<std::pair<int32_t, int32_t>>> ends(static_cast<size_t>(group));
  for (int32_t r0 = 0; r0 < l.rows; r0 += group) {
    const int32_t r1 = std::min(l.rows, r0 + group);
    for (auto& e : ends) e.clear();
    for (int32_t item = 0; item < l.items; ++item) {
      const runtime::CellRange touched = blocks.Rows(view, item);
      for (int32_t r = std::max(r0, touched.first); r < std::min(r1, touched.last + 1); ++r) {
        const runtime::CellRange c = blocks.Columns(view, item, r);
        if (c.empty()) continue;
        auto& e = ends[static_cast<size_t>(r - r0)];
        e.emplace_back(c.first, 1);
        e.emplace_back(c.last + 1, -1);
      }
    }
    for (int32_t r = r0; r < r1; ++r) SweepRow(ends[static_cast<size_t>(r - r0)], out);
    if (onRows) onRows(r1);
  }
  return out;
}

}  // namespace footprint::tools
