#include "tools/run/coverage.h"

#include <algorithm>
#include <utility>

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

uint64_t CoverageWorkBytes(int64_t items, int32_t columns) {
  const uint64_t perRowCounts = (static_cast<uint64_t>(columns) + 1) * sizeof(int32_t);
  const uint64_t perRowEnds =
      static_cast<uint64_t>(items) * 2 * sizeof(std::pair<int32_t, int32_t>);
  const uint64_t perRow = CountsPerColumn(items, columns) ? perRowCounts : perRowEnds;
  return static_cast<uint64_t>(GroupRows(perRow)) * perRow + perRowCounts;
}

void VisitRowCounts(const runtime::SpanView& blocks, int32_t view, const std::vector<int32_t>& rows,
                    const std::function<void(size_t, const int32_t*)>& visit) {
  const runtime::SpanLayout& l = blocks.layout();
  const size_t width = static_cast<size_t>(l.columns) + 1;
  const size_t group = static_cast<size_t>(GroupRows(width * sizeof(int32_t)));
  std::vector<int32_t> diff(group * width);
  // Rows in rising order (as the callers have them) let each item find the ones it reaches by
  // bisection.
  const bool rising = std::is_sorted(rows.begin(), rows.end());
  for (size_t k0 = 0; k0 < rows.size(); k0 += group) {
    const size_t k1 = std::min(rows.size(), k0 + group);
    std::fill(diff.begin(), diff.end(), 0);
    for (int32_t item = 0; item < l.items; ++item) {
      // Only the rows the item touches hold columns (RowsTouched).
      const runtime::CellRange touched = blocks.Rows(view, item);
      if (touched.empty()) continue;
      size_t from = k0, to = k1;
      if (rising) {
        const auto begin = rows.begin();
        from = static_cast<size_t>(std::lower_bound(begin + k0, begin + k1, touched.first) - begin);
        to = static_cast<size_t>(std::upper_bound(begin + from, begin + k1, touched.last) - begin);
      }
      for (size_t k = from; k < to; ++k) {
        if (rows[k] < touched.first || rows[k] > touched.last) continue;
        const runtime::CellRange c = blocks.Columns(view, item, rows[k]);
        if (c.empty()) continue;
        int32_t* d = diff.data() + (k - k0) * width;
        ++d[c.first];
        --d[c.last + 1];
      }
    }
    for (size_t k = k0; k < k1; ++k) {
      int32_t* d = diff.data() + (k - k0) * width;
      for (size_t c = 1; c < width; ++c) d[c] += d[c - 1];
      visit(k, d);
    }
  }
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
    std::vector<int32_t> all(static_cast<size_t>(l.rows));
    for (int32_t r = 0; r < l.rows; ++r) all[static_cast<size_t>(r)] = r;
    VisitRowCounts(blocks, view, all, [&](size_t k, const int32_t* counts) {
      for (int32_t c = 0; c < l.columns; ++c) {
        out.coveredCells += counts[c] > 0 ? 1 : 0;
        out.most = std::max(out.most, counts[c]);
      }
      if (onRows && (k + 1) % 64 == 0) onRows(static_cast<int32_t>(k + 1));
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
