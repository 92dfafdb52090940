// Tile lists and masks from span blocks, and the clustered run that makes them per depth slice.
#include "runtime/tile_lists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace footprint::runtime {

namespace {

// Rows per band: the unit of work a worker takes, owning every tile of its rows.
constexpr int32_t kBandRows = 8;
// Below this many span elements per view (items x rows) the caller's thread converts alone:
// waking the workers would cost more than it saves.
constexpr int64_t kParallelSpans = int64_t{1} << 15;

// The blocks of one view.
struct ViewBlocks {
  const RowSpan* first = nullptr;  // block of item 0
  int64_t stride = 0;              // spansPerItem
  int32_t items = 0;
  int32_t columns = 0;
  int32_t rows = 0;

  RowSpan Row(int32_t item, int32_t row) const { return first[item * stride + 1 + row]; }
  int32_t Bands() const { return (rows + kBandRows - 1) / kBandRows; }
  int32_t BandBegin(int32_t band) const { return band * kBandRows; }
  int32_t BandEnd(int32_t band) const { return std::min(rows, (band + 1) * kBandRows); }
};

// The columns of a row span that are tiles: -1 and `columns` mean beyond an edge and are cut
// off. Empty (first > last) for an empty span or one wholly beyond an edge.
struct Columns {
  int32_t first;
  int32_t last;
};

Columns OnGrid(RowSpan s, int32_t columns) {
  return {std::max<int32_t>(s.first, 0), std::min<int32_t>(s.last, columns - 1)};
}

void ForEachBand(Runtime& runtime, const ViewBlocks& v,
                 const std::function<void(int32_t band)>& body) {
  if (runtime.options().threads > 1 && int64_t{v.items} * v.rows >= kParallelSpans) {
    runtime.ParallelFor(v.Bands(), body);
  } else {
    for (int32_t band = 0; band < v.Bands(); ++band) body(band);
  }
}

std::string LayoutProblem(const SpanLayout& l) {
  auto in = [](int32_t value, int32_t lo, int32_t hi) { return value >= lo && value <= hi; };
  if (!in(l.views, 1, 2)) return "views must be 1 or 2 (got " + std::to_string(l.views) + ")";
  if (!in(l.columns, 1, 32767)) {
    return "columns must be 1 to 32767 (got " + std::to_string(l.columns) + ")";
  }
  if (!in(l.rows, 1, 32767)) return "rows must be 1 to 32767 (got " + std::to_string(l.rows) + ")";
  if (l.items < 0) return "items must not be negative (got " + std::to_string(l.items) + ")";
  if (l.spansPerItem < l.rows + 1) {
    return "spansPerItem must be at least rows + 1 = " + std::to_string(l.rows + 1) + " (got " +
           std::to_string(l.spansPerItem) + ")";
  }
  return {};
}

ViewBlocks CheckedView(std::span<const RowSpan> spans, const SpanLayout& layout, int32_t view) {
  if (std::string why = LayoutProblem(layout); !why.empty()) {
    throw std::invalid_argument("span layout: " + why);
  }
  if (view < 0 || view >= layout.views) {
    throw std::invalid_argument("view must be 0 to " + std::to_string(layout.views - 1) + " (got " +
                                std::to_string(view) + ")");
  }
  const uint64_t needed =
      uint64_t(layout.views) * uint64_t(layout.items) * uint64_t(layout.spansPerItem);
  if (spans.size() < needed) {
    throw std::invalid_argument("the span array holds " + std::to_string(spans.size()) +
                                " elements; the layout needs " + std::to_string(needed));
  }
  ViewBlocks v;
  v.stride = layout.spansPerItem;
  v.items = layout.items;
  v.columns = layout.columns;
  v.rows = layout.rows;
  v.first = spans.data() + int64_t{view} * layout.items * v.stride;
  return v;
}

// Both conversions overwrite every element of `out` they keep, so storage from an earlier
// conversion is reused as it is, without clearing.
void ConvertLists(Runtime& runtime, const ViewBlocks& v, TileLists& out) {
  const size_t columns = static_cast<size_t>(v.columns);
  out.columns = v.columns;
  out.rows = v.rows;
  out.itemCount = v.items;
  out.offsets.assign(columns * static_cast<size_t>(v.rows) + 1, 0);
  std::vector<uint64_t> bandEntries(static_cast<size_t>(v.Bands()), 0);

  // Counting pass. Each span adds 1 at its first column and takes 1 away past its last in a
  // difference row; the running sum along the row is then every tile's count, in time
  // proportional to spans and tiles rather than to covered cells. Counts go to offsets[t + 1].
  ForEachBand(runtime, v, [&](int32_t band) {
    const int32_t begin = v.BandBegin(band), end = v.BandEnd(band);
    std::vector<int32_t> difference(static_cast<size_t>(end - begin) * (columns + 1), 0);
    for (int32_t item = 0; item < v.items; ++item) {
      for (int32_t r = begin; r < end; ++r) {
        const Columns c = OnGrid(v.Row(item, r), v.columns);
        if (c.first > c.last) continue;
        int32_t* row = difference.data() + static_cast<size_t>(r - begin) * (columns + 1);
        row[c.first] += 1;
        row[c.last + 1] -= 1;
      }
    }
    uint64_t entries = 0;
    for (int32_t r = begin; r < end; ++r) {
      const int32_t* row = difference.data() + static_cast<size_t>(r - begin) * (columns + 1);
      uint32_t* counts = out.offsets.data() + static_cast<size_t>(r) * columns + 1;
      int32_t running = 0;
      for (size_t c = 0; c < columns; ++c) {
        running += row[c];
        counts[c] = static_cast<uint32_t>(running);
        entries += static_cast<uint32_t>(running);
      }
    }
    bandEntries[static_cast<size_t>(band)] = entries;
  });

  // Where each band's items start, and the one allocation of the lists.
  std::vector<uint64_t> bandStart(bandEntries.size(), 0);
  uint64_t total = 0;
  for (size_t b = 0; b < bandEntries.size(); ++b) {
    bandStart[b] = total;
    total += bandEntries[b];
  }
  if (total > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("the tile lists of one view would hold " + std::to_string(total) +
                            " entries; 32-bit offsets address at most 4294967295");
  }
  out.items.resize(static_cast<size_t>(total));

  // Filling pass: counts become offsets, and every item is written at its tile's cursor. Items
  // are visited in ascending order, so each tile's list comes out ascending.
  ForEachBand(runtime, v, [&](int32_t band) {
    const int32_t begin = v.BandBegin(band), end = v.BandEnd(band);
    const size_t firstTile = static_cast<size_t>(begin) * columns;
    const size_t tiles = static_cast<size_t>(end - begin) * columns;
    std::vector<uint32_t> cursor(tiles);
    uint32_t start = static_cast<uint32_t>(bandStart[static_cast<size_t>(band)]);
    for (size_t t = 0; t < tiles; ++t) {
      cursor[t] = start;
      start += out.offsets[firstTile + t + 1];
      out.offsets[firstTile + t + 1] = start;
    }
    for (int32_t item = 0; item < v.items; ++item) {
      for (int32_t r = begin; r < end; ++r) {
        const Columns c = OnGrid(v.Row(item, r), v.columns);
        uint32_t* rowCursor = cursor.data() + static_cast<size_t>(r - begin) * columns;
        for (int32_t col = c.first; col <= c.last; ++col) {
          out.items[rowCursor[col]++] = static_cast<uint32_t>(item);
        }
      }
    }
  });
}

void ConvertMasks(Runtime& runtime, const ViewBlocks& v, TileMasks& out) {
  out.columns = v.columns;
  out.rows = v.rows;
  out.itemCount = v.items;
  out.wordsPerTile = static_cast<int32_t>((int64_t{v.items} + 31) / 32);
  const size_t words = static_cast<size_t>(out.wordsPerTile);
  out.words.assign(static_cast<size_t>(v.columns) * static_cast<size_t>(v.rows) * words, 0);
  ForEachBand(runtime, v, [&](int32_t band) {
    for (int32_t item = 0; item < v.items; ++item) {
      const uint32_t bit = uint32_t{1} << (item % 32);
      const size_t word = static_cast<size_t>(item / 32);
      for (int32_t r = v.BandBegin(band); r < v.BandEnd(band); ++r) {
        const Columns c = OnGrid(v.Row(item, r), v.columns);
        for (int32_t col = c.first; col <= c.last; ++col) {
          const size_t tile =
              static_cast<size_t>(r) * static_cast<size_t>(v.columns) + static_cast<size_t>(col);
          out.words[tile * words + word] |= bit;
        }
      }
    }
  });
}

// The layout of a result whose spans are there to read.
SpanLayout CheckedLayout(const SceneResult& result) {
  if (!result.ok()) {
    throw std::invalid_argument(std::string("the result is not Ok (") +
                                ToString(result.report.status) + "): it has no spans to list");
  }
  if (result.itemCount > 0 && result.spans.empty()) {
    throw std::invalid_argument("the result holds no spans (they were moved out or cleared)");
  }
  return LayoutOf(result);
}

std::string Depth(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Why these boundaries cannot cut the scene's depth range into slices, or "".
std::string BoundariesProblem(const Camera& camera, const std::vector<float>& boundaries) {
  if (boundaries.size() < 2) {
    return "cluster boundaries must hold at least two depths (got " +
           std::to_string(boundaries.size()) + ")";
  }
  for (size_t k = 0; k < boundaries.size(); ++k) {
    if (!std::isfinite(boundaries[k])) {
      return "cluster boundary " + std::to_string(k) + " must be finite (got " +
             Depth(boundaries[k]) + ")";
    }
    if (k > 0 && !(boundaries[k] > boundaries[k - 1])) {
      return "cluster boundaries must increase: boundary " + std::to_string(k) + " is " +
             Depth(boundaries[k]) + ", after " + Depth(boundaries[k - 1]);
    }
  }
  for (size_t k = 0; k + 1 < boundaries.size(); ++k) {
    Camera slice = camera;
    slice.nearPlane = boundaries[k];
    slice.farPlane = boundaries[k + 1];
    if (std::string why = ValidateCamera(slice); !why.empty()) {
      return "cluster slice " + std::to_string(k) + " (" + Depth(boundaries[k]) + " to " +
             Depth(boundaries[k + 1]) + "): " + why;
    }
  }
  return {};
}

}  // namespace

SpanLayout LayoutOf(const SceneResult& r) {
  return {r.viewCount, r.itemCount, r.columns, r.rows, r.spansPerItem};
}

SpanLayout LayoutOf(const FootprintJob& job, int32_t viewCount) {
  return {viewCount, job.itemsPerView, job.gridSize.x, job.gridSize.y, job.spansPerItem};
}

std::span<const uint32_t> TileLists::Tile(int32_t column, int32_t row) const {
  if (column < 0 || column >= columns || row < 0 || row >= rows) {
    throw std::out_of_range("no tile at column " + std::to_string(column) + ", row " +
                            std::to_string(row));
  }
  const size_t t =
      static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
  return std::span<const uint32_t>(items).subspan(offsets[t], offsets[t + 1] - offsets[t]);
}

bool TileMasks::Contains(int32_t column, int32_t row, int32_t item) const {
  if (column < 0 || column >= columns || row < 0 || row >= rows || item < 0 || item >= itemCount) {
    throw std::out_of_range("no tile at column " + std::to_string(column) + ", row " +
                            std::to_string(row) + " or no item " + std::to_string(item));
  }
  const size_t t =
      static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
  const uint32_t word =
      words[t * static_cast<size_t>(wordsPerTile) + static_cast<size_t>(item / 32)];
  return ((word >> (item % 32)) & 1u) != 0;
}

void BuildTileLists(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                    int32_t view, TileLists& out) {
  ConvertLists(runtime, CheckedView(spans, layout, view), out);
}

void BuildTileMasks(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                    int32_t view, TileMasks& out) {
  ConvertMasks(runtime, CheckedView(spans, layout, view), out);
}

TileLists BuildTileLists(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                         int32_t view) {
  TileLists out;
  BuildTileLists(runtime, spans, layout, view, out);
  return out;
}

TileMasks BuildTileMasks(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                         int32_t view) {
  TileMasks out;
  BuildTileMasks(runtime, spans, layout, view, out);
  return out;
}

TileLists BuildTileLists(Runtime& runtime, const SceneResult& result, int32_t view) {
  return BuildTileLists(runtime, result.spans, CheckedLayout(result), view);
}

TileMasks BuildTileMasks(Runtime& runtime, const SceneResult& result, int32_t view) {
  return BuildTileMasks(runtime, result.spans, CheckedLayout(result), view);
}

std::vector<float> SliceBoundaries(float nearPlane, float farPlane, int32_t slices) {
  if (!std::isfinite(nearPlane) || !std::isfinite(farPlane) || !(farPlane > nearPlane)) {
    throw std::invalid_argument("slice boundaries need finite depths with far > near (got " +
                                Depth(nearPlane) + " to " + Depth(farPlane) + ")");
  }
  if (slices < 1) {
    throw std::invalid_argument("slices must be at least 1 (got " + std::to_string(slices) + ")");
  }
  std::vector<float> boundaries(static_cast<size_t>(slices) + 1);
  const double n = nearPlane, f = farPlane;
  for (int32_t k = 1; k < slices; ++k) {
    const double t = static_cast<double>(k) / slices;
    const double depth = n > 0.0 ? n * std::pow(f / n, t) : n + (f - n) * t;
    boundaries[static_cast<size_t>(k)] = static_cast<float>(depth);
  }
  boundaries.front() = nearPlane;
  boundaries.back() = farPlane;
  return boundaries;
}

const TileLists& ClusterResult::Lists(int32_t view, int32_t slice) const {
  if (view < 0 || view >= viewCount || slice < 0 || slice >= slices() || lists.empty()) {
    throw std::out_of_range("no cluster lists for view " + std::to_string(view) + ", slice " +
                            std::to_string(slice));
  }
  return lists[static_cast<size_t>(view) * static_cast<size_t>(slices()) +
               static_cast<size_t>(slice)];
}

const TileMasks& ClusterResult::Masks(int32_t view, int32_t slice) const {
  if (view < 0 || view >= viewCount || slice < 0 || slice >= slices() || masks.empty()) {
    throw std::out_of_range("no cluster masks for view " + std::to_string(view) + ", slice " +
                            std::to_string(slice));
  }
  return masks[static_cast<size_t>(view) * static_cast<size_t>(slices()) +
               static_cast<size_t>(slice)];
}

void RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options,
                 ClusterResult& result) {
  result.report = RunReport{};
  result.failedSlice = -1;
  result.viewCount = result.itemCount = result.columns = result.rows = 0;
  result.boundaries.clear();
  auto refuse = [&result](std::string why) {
    result.report.status = RunStatus::Refused;
    result.report.message = std::move(why);
    result.boundaries.clear();
    result.lists.clear();
    result.masks.clear();
  };
  if (std::string why = ValidateScene(scene); !why.empty()) return refuse(why);
  if (options.boundaries.empty()) {
    if (options.slices < 1) {
      return refuse("cluster slices must be at least 1 (got " + std::to_string(options.slices) +
                    ")");
    }
    result.boundaries =
        SliceBoundaries(scene.camera.nearPlane, scene.camera.farPlane, options.slices);
  } else {
    result.boundaries = options.boundaries;
  }
  if (std::string why = BoundariesProblem(scene.camera, result.boundaries); !why.empty()) {
    return refuse(why);
  }

  SceneJob built = BuildSceneJob(scene);
  result.viewCount = built.viewCount;
  result.itemCount = built.job.itemsPerView;
  result.columns = built.job.gridSize.x;
  result.rows = built.job.gridSize.y;
  const SpanLayout layout = LayoutOf(built.job, built.viewCount);
  const int32_t slices = result.slices();
  // Lists for view v of slice s go to element v x slices + s; the runs go slice by slice.
  const size_t cells = static_cast<size_t>(result.viewCount) * static_cast<size_t>(slices);
  result.lists.resize(options.lists ? cells : 0);
  result.masks.resize(options.masks ? cells : 0);
  for (int32_t s = 0; s < slices; ++s) {
    built.job.nearPlane = result.boundaries[static_cast<size_t>(s)];
    built.job.farPlane = result.boundaries[static_cast<size_t>(s) + 1];
    // A scene without items has nothing to run; its lists are all empty.
    if (result.itemCount > 0) {
      RunReport report = runtime.Run(built.job, built.viewCount);
      if (!report.ok()) {
        result.report = std::move(report);
        result.failedSlice = s;
        result.lists.clear();
        result.masks.clear();
        return;
      }
    }
    for (int32_t v = 0; v < result.viewCount; ++v) {
      const size_t at =
          static_cast<size_t>(v) * static_cast<size_t>(slices) + static_cast<size_t>(s);
      if (options.lists) BuildTileLists(runtime, built.spans, layout, v, result.lists[at]);
      if (options.masks) BuildTileMasks(runtime, built.spans, layout, v, result.masks[at]);
    }
  }
}

ClusterResult RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options) {
  ClusterResult result;
  RunClusters(runtime, scene, options, result);
  return result;
}

}  // namespace footprint::runtime
