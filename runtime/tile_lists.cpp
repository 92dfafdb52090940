// Tile lists and masks from span blocks, and the clustered run that makes them per depth slice.
#include "footprint/tile_lists.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace footprint::runtime {

namespace {

// A band's difference rows take at most about this many bytes, so that they stay in the cache.
constexpr size_t kBandBytes = size_t{1} << 20;
// Below this many span rows per view (blocks x rows) a conversion stays on one thread: waking
// the workers would cost more than it saves.
constexpr int64_t kParallelSpans = int64_t{1} << 15;

// The blocks of one view, and the item number each stands for: block k is item k of a whole
// run, or items[k] of a run of some of the items.
struct Source {
  const SpanView* spans;
  int32_t view;
  const uint32_t* items;  // null: block k is item k
  int32_t itemCount;      // items the lists are of

  int32_t Blocks() const { return spans->layout().items; }
  uint32_t Item(int32_t block) const {
    return items != nullptr ? items[block] : static_cast<uint32_t>(block);
  }
};

// Rows [begin, end) of the grid.
struct Band {
  int32_t begin;
  int32_t end;
};

// Whether a conversion goes to the workers: only with a runtime of several threads, and a view
// large enough to be worth waking them.
bool Parallel(Runtime* runtime, const Source& s) {
  return runtime != nullptr && runtime->options().threads > 1 &&
         int64_t{s.Blocks()} * s.spans->layout().rows >= kParallelSpans;
}

// The bands of a conversion: as few as the cache allows on one thread, since each band reads
// every block's row range; on the workers, several per worker to even out their loads.
struct Bands {
  int32_t rows;     // of the grid
  int32_t perBand;  // rows per band
  int32_t count;

  Band operator[](int32_t band) const {
    return {band * perBand, std::min(rows, (band + 1) * perBand)};
  }
};

Bands BandsOf(const SpanLayout& layout, bool parallel, int32_t threads) {
  const size_t rowBytes = (static_cast<size_t>(layout.columns) + 1) * sizeof(uint32_t);
  int32_t perBand = static_cast<int32_t>(
      std::clamp<size_t>(kBandBytes / rowBytes, 1, static_cast<size_t>(layout.rows)));
  if (parallel) perBand = std::min(perBand, std::max(1, layout.rows / (4 * threads)));
  return {layout.rows, perBand, (layout.rows + perBand - 1) / perBand};
}

// words[0 .. count) = value, four words to a store: most of a clustered run's offsets repeat the
// offset before them, so this is much of the work of a slice that few items reach.
void FillWords(uint32_t* words, size_t count, uint32_t value) {
  const __m128i four = _mm_set1_epi32(static_cast<int>(value));
  size_t n = 0;
  for (; n + 4 <= count; n += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(words + n), four);
  for (; n < count; ++n) words[n] = value;
}

template <typename Body>
void ForEachBand(Runtime* runtime, bool parallel, int32_t bands, const Body& body) {
  if (parallel) {
    runtime->ParallelFor(bands, [&](int32_t band) { body(band); });
  } else {
    for (int32_t band = 0; band < bands; ++band) body(band);
  }
}

// Calls visit(block, row, columns) for every row span of the view within `band` that covers a
// tile, block by block in ascending order, reading each block only over the rows it touches.
template <typename Visit>
void ForEachSpan(const Source& s, Band band, const Visit& visit) {
  const SpanView& v = *s.spans;
  for (int32_t block = 0; block < s.Blocks(); ++block) {
    const CellRange rows = v.Rows(s.view, block);
    const int32_t first = std::max(rows.first, band.begin);
    const int32_t last = std::min(rows.last, band.end - 1);
    for (int32_t r = first; r <= last; ++r) {
      const CellRange columns = v.Columns(s.view, block, r);
      if (!columns.empty()) visit(block, r, columns);
    }
  }
}

// Both conversions overwrite every element of `out` they keep, so storage from an earlier
// conversion is reused as it is, without clearing.
//
// The lists are built band by band, each band's offsets written once and in order:
// - a first pass counts each band's entries (the tiles its spans cover), which places every
//   band's items in the one array of items, sized once;
// - per band, a difference row over the columns (+1 where a span starts, -1 past its end)
//   summed from the left gives every tile's count in time proportional to spans and tiles
//   rather than to covered cells; the running sum of the counts is each tile's offset, written
//   to the offsets and, as the tile's cursor, over the difference just read;
// - the band's spans are visited again in ascending order of their items, each written at its
//   tiles' cursors, so each tile's list comes out ascending.
// A band that no span reaches only repeats the offset it starts at.
void ConvertLists(Runtime* runtime, const Source& s, TileLists& out) {
  const SpanLayout& layout = s.spans->layout();
  const size_t columns = static_cast<size_t>(layout.columns);
  const size_t tiles = columns * static_cast<size_t>(layout.rows);
  out.columns = layout.columns;
  out.rows = layout.rows;
  out.itemCount = s.itemCount;
  out.offsets.resize(tiles + 1);
  uint32_t* const offsets = out.offsets.data();
  const bool parallel = Parallel(runtime, s);
  const Bands bands = BandsOf(layout, parallel, parallel ? runtime->options().threads : 1);
  std::vector<uint64_t> bandStart(static_cast<size_t>(bands.count) + 1, 0);

  ForEachBand(runtime, parallel, bands.count, [&](int32_t b) {
    uint64_t entries = 0;
    ForEachSpan(s, bands[b], [&](int32_t, int32_t, CellRange c) {
      entries += static_cast<uint64_t>(c.count());
    });
    bandStart[static_cast<size_t>(b) + 1] = entries;
  });
  for (size_t b = 1; b < bandStart.size(); ++b) bandStart[b] += bandStart[b - 1];
  const uint64_t total = bandStart.back();
  if (total > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("the tile lists of one view would hold " + std::to_string(total) +
                            " entries; 32-bit offsets address at most 4294967295");
  }
  out.items.resize(static_cast<size_t>(total));
  offsets[tiles] = static_cast<uint32_t>(total);

  ForEachBand(runtime, parallel, bands.count, [&](int32_t b) {
    const Band band = bands[b];
    const uint32_t start = static_cast<uint32_t>(bandStart[static_cast<size_t>(b)]);
    uint32_t* const first = offsets + static_cast<size_t>(band.begin) * columns;
    const size_t bandTiles = static_cast<size_t>(band.end - band.begin) * columns;
    if (bandStart[static_cast<size_t>(b) + 1] == start) {
      FillWords(first, bandTiles, start);
      return;
    }
    // One difference row per row of the band, with room for the -1 past the last column, kept
    // by each thread from one conversion to the next and left all zero after each; and per row
    // the columns its spans reach, outside which every tile repeats the offset before them.
    const size_t width = columns + 1;
    const size_t bandRows = static_cast<size_t>(band.end - band.begin);
    thread_local std::vector<uint32_t> differences;
    if (differences.size() < bandRows * width) differences.resize(bandRows * width, 0);
    std::vector<CellRange> reach(bandRows, CellRange{layout.columns, -1});
    ForEachSpan(s, band, [&](int32_t, int32_t r, CellRange c) {
      const size_t k = static_cast<size_t>(r - band.begin);
      uint32_t* row = differences.data() + k * width;
      row[c.first] += 1;
      row[c.last + 1] -= 1;
      reach[k].first = std::min(reach[k].first, c.first);
      reach[k].last = std::max(reach[k].last, c.last);
    });
    uint32_t offset = start;
    for (size_t k = 0; k < bandRows; ++k) {
      uint32_t* row = differences.data() + k * width;
      uint32_t* rowOffsets = first + k * columns;
      const CellRange c = reach[k];
      if (c.empty()) {
        FillWords(rowOffsets, columns, offset);
        continue;
      }
      FillWords(rowOffsets, static_cast<size_t>(c.first), offset);
      uint32_t count = 0;
      for (int32_t col = c.first; col <= c.last; ++col) {
        count += row[col];
        row[col] = offset;
        rowOffsets[col] = offset;
        offset += count;
      }
      FillWords(rowOffsets + c.last + 1, columns - static_cast<size_t>(c.last) - 1, offset);
    }
    uint32_t* const items = out.items.data();
    ForEachSpan(s, band, [&](int32_t block, int32_t r, CellRange c) {
      const uint32_t item = s.Item(block);
      uint32_t* cursor = differences.data() + static_cast<size_t>(r - band.begin) * width;
      for (int32_t col = c.first; col <= c.last; ++col) items[cursor[col]++] = item;
    });
    for (size_t k = 0; k < bandRows; ++k) {
      if (reach[k].empty()) continue;
      uint32_t* row = differences.data() + k * width;
      std::fill(row + reach[k].first, row + reach[k].last + 2, 0);
    }
  });
}

void ConvertMasks(Runtime* runtime, const Source& s, TileMasks& out) {
  const SpanLayout& layout = s.spans->layout();
  out.columns = layout.columns;
  out.rows = layout.rows;
  out.itemCount = s.itemCount;
  out.wordsPerTile = static_cast<int32_t>((int64_t{s.itemCount} + 31) / 32);
  const size_t words = static_cast<size_t>(out.wordsPerTile);
  const size_t columns = static_cast<size_t>(layout.columns);
  out.words.assign(columns * static_cast<size_t>(layout.rows) * words, 0);
  const bool parallel = Parallel(runtime, s);
  const Bands bands = BandsOf(layout, parallel, parallel ? runtime->options().threads : 1);
  ForEachBand(runtime, parallel, bands.count, [&](int32_t b) {
    ForEachSpan(s, bands[b], [&](int32_t block, int32_t r, CellRange c) {
      const uint32_t item = s.Item(block);
      uint32_t* word = out.words.data() + static_cast<size_t>(r) * columns * words + item / 32;
      for (int32_t col = c.first; col <= c.last; ++col) {
        word[static_cast<size_t>(col) * words] |= uint32_t{1} << (item % 32);
      }
    });
  });
}

Source WholeView(const SpanView& spans, int32_t view) {
  const SpanLayout& layout = spans.layout();
  if (view < 0 || view >= layout.views) {
    throw std::invalid_argument("view must be 0 to " + std::to_string(layout.views - 1) + " (got " +
                                std::to_string(view) + ")");
  }
  return {&spans, view, nullptr, layout.items};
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

// ---- Which items can reach which slices ----------------------------------------------------

// Depths from `near` to `far`, both included; empty when near > far.
struct DepthInterval {
  double near;
  double far;
};

// The depths a ball of radius r around world point p can take in the view of `m`: its centre's
// depth (-z) plus and minus r, in double precision. The job computes every depth it compares in
// single precision, from terms as large as the products in the centre's z and the radius, so
// its depths may stray from the true ones by a few units in the last place of those; the
// interval is widened by far more than that (a ten-thousandth of their size), which only lets a
// few more items run for a slice. A point or radius so large that the sums overflow gives an
// infinite or NaN end, which then reaches every slice.
DepthInterval BallDepths(const float4x4& m, float3 p, double r) {
  const double terms[4] = {double{m.c0.z} * p.x, double{m.c1.z} * p.y, double{m.c2.z} * p.z,
                           double{m.c3.z}};
  double z = 0.0, size = r;
  for (double t : terms) {
    z += t;
    size += std::fabs(t);
  }
  const double widen = r + size * 1e-4 + 1e-30;
  const double near = -z - widen, far = -z + widen;
  if (!(near == near) || !(far == far)) return {-INFINITY, INFINITY};
  return {near, far};
}

// The interval of item `item` (lights first, then boxes) in one view; empty for a light of a
// kind the job skips, whose block stays empty in every run.
DepthInterval ItemDepths(const Scene& scene, const float4x4& m, size_t item) {
  if (item < scene.lights.size()) {
    const Light& light = scene.lights[item];
    if (light.kind != kLightSphere && light.kind != kLightCone) return {1.0, 0.0};
    return BallDepths(m, light.position, double{light.range});
  }
  // A box lies within the ball through its corners, whatever its rotation.
  const Box& box = scene.boxes[item - scene.lights.size()];
  const double x = box.halfSize.x, y = box.halfSize.y, z = box.halfSize.z;
  return BallDepths(m, box.center, std::sqrt(x * x + y * y + z * z));
}

float4x4 WorldToView(const View& view) {
  return view.fromPose ? WorldToViewFromPose(view.position, view.orientation) : view.worldToView;
}

// The slices from `first` to `last` whose depths [b_s, b_s+1] meet the interval; empty when
// first > last.
void SlicesMet(const std::vector<float>& b, DepthInterval d, int32_t& first, int32_t& last) {
  const int32_t slices = static_cast<int32_t>(b.size()) - 1;
  // First slice whose far end is at or beyond the interval's near end, last slice whose near
  // end is at or before its far end.
  first = static_cast<int32_t>(
      std::lower_bound(b.begin() + 1, b.end(), d.near,
                       [](float boundary, double depth) { return double{boundary} < depth; }) -
      (b.begin() + 1));
  last = static_cast<int32_t>(
             std::upper_bound(b.begin(), b.end() - 1, d.far,
                              [](double depth, float boundary) { return depth < boundary; }) -
             b.begin()) -
         1;
  if (first > slices - 1 || last < 0 || d.near > d.far) first = 1, last = 0;
}

ClusterPlan Refused(std::string why) {
  ClusterPlan plan;
  plan.problem = std::move(why);
  return plan;
}

}  // namespace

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

void BuildTileLists(Runtime& runtime, const SpanView& spans, int32_t view, TileLists& out) {
  ConvertLists(&runtime, WholeView(spans, view), out);
}

void BuildTileMasks(Runtime& runtime, const SpanView& spans, int32_t view, TileMasks& out) {
  ConvertMasks(&runtime, WholeView(spans, view), out);
}

TileLists BuildTileLists(Runtime& runtime, const SpanView& spans, int32_t view) {
  TileLists out;
  BuildTileLists(runtime, spans, view, out);
  return out;
}

TileMasks BuildTileMasks(Runtime& runtime, const SpanView& spans, int32_t view) {
  TileMasks out;
  BuildTileMasks(runtime, spans, view, out);
  return out;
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

uint64_t ClusterPlan::SliceRunBytes(int32_t slice) const {
  const uint64_t n =
      sliceStart[static_cast<size_t>(slice) + 1] - sliceStart[static_cast<size_t>(slice)];
  const uint64_t record = std::max(sizeof(LightRecord), sizeof(BoxRecord));
  const uint64_t scene = std::max(sizeof(Light), sizeof(Box));
  return n *
         (static_cast<uint64_t>(viewCount) * (static_cast<uint64_t>(rows) + 1) * sizeof(RowSpan) +
          record + scene);
}

uint64_t ClusterPlan::PeakRunBytes() const {
  uint64_t peak = 0;
  for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
    uint64_t bytes = 0;
    for (int32_t s = groupStart[g]; s < groupStart[g + 1]; ++s) bytes += SliceRunBytes(s);
    peak = std::max(peak, bytes);
  }
  return peak;
}

ClusterPlan PlanClusters(const Scene& scene, const ClusterOptions& options) {
  if (std::string why = ValidateScene(scene); !why.empty()) return Refused(why);
  ClusterPlan plan;
  if (options.boundaries.empty()) {
    if (options.slices < 1) {
      return Refused("cluster slices must be at least 1 (got " + std::to_string(options.slices) +
                     ")");
    }
    plan.boundaries =
        SliceBoundaries(scene.camera.nearPlane, scene.camera.farPlane, options.slices);
  } else {
    plan.boundaries = options.boundaries;
  }
  if (std::string why = BoundariesProblem(scene.camera, plan.boundaries); !why.empty()) {
    return Refused(why);
  }
  const GridMapping grid = DeriveGridMapping(scene.camera);
  plan.viewCount = static_cast<int32_t>(scene.camera.views.size());
  plan.itemCount = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
  plan.columns = grid.columns;
  plan.rows = grid.rows;
  const int32_t slices = plan.slices();

  // Per item the slices it can reach in any view, then the items of each slice in ascending
  // order, by counting.
  std::vector<float4x4> views;
  for (const View& view : scene.camera.views) views.push_back(WorldToView(view));
  std::vector<int32_t> reach(2 * static_cast<size_t>(plan.itemCount));
  std::vector<uint64_t> counts(static_cast<size_t>(slices) + 1, 0);
  for (size_t item = 0; item < static_cast<size_t>(plan.itemCount); ++item) {
    int32_t first = slices, last = -1;
    for (const float4x4& m : views) {
      int32_t f, l;
      SlicesMet(plan.boundaries, ItemDepths(scene, m, item), f, l);
      if (f <= l) first = std::min(first, f), last = std::max(last, l);
    }
    reach[2 * item] = first;
    reach[2 * item + 1] = last;
    for (int32_t s = first; s <= last; ++s) ++counts[static_cast<size_t>(s) + 1];
  }
  for (size_t s = 1; s < counts.size(); ++s) counts[s] += counts[s - 1];
  plan.sliceStart = counts;
  plan.items.resize(static_cast<size_t>(counts.back()));
  for (size_t item = 0; item < static_cast<size_t>(plan.itemCount); ++item) {
    for (int32_t s = reach[2 * item]; s <= reach[2 * item + 1]; ++s) {
      plan.items[counts[static_cast<size_t>(s)]++] = static_cast<uint32_t>(item);
    }
  }

  // Groups of neighbouring slices, each within kClusterGroupBytes unless one slice alone is more.
  uint64_t held = 0;
  for (int32_t s = 0; s < slices; ++s) {
    const uint64_t bytes = plan.SliceRunBytes(s);
    if (plan.groupStart.empty() || held + bytes > kClusterGroupBytes) {
      plan.groupStart.push_back(s);
      held = 0;
    }
    held += bytes;
  }
  plan.groupStart.push_back(slices);
  return plan;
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

namespace {

// The scene of the items a slice runs, its camera's depth range the slice's. The records built
// from it are those of the whole scene for the same items, with one care: the job takes box
// rotations from the record's matrices when any box of the scene is rotated, and the slice's
// records must then do the same, so an unrotated box stands in with the identity rotation
// (which is what its record in the whole scene carries).
Scene SliceScene(const Scene& scene, const ClusterPlan& plan, int32_t slice, bool anyRotated) {
  Scene out;
  out.camera = scene.camera;
  out.camera.nearPlane = plan.boundaries[static_cast<size_t>(slice)];
  out.camera.farPlane = plan.boundaries[static_cast<size_t>(slice) + 1];
  const size_t lights = scene.lights.size();
  for (uint64_t k = plan.sliceStart[static_cast<size_t>(slice)];
       k < plan.sliceStart[static_cast<size_t>(slice) + 1]; ++k) {
    const size_t item = plan.items[k];
    if (item < lights) {
      out.lights.push_back(scene.lights[item]);
    } else {
      out.boxes.push_back(scene.boxes[item - lights]);
    }
  }
  if (anyRotated && !out.boxes.empty()) {
    Box& first = out.boxes.front();
    if (first.rotationKind == Box::Rotation::None) {
      first.rotationKind = Box::Rotation::Quaternion;
      first.quaternion = {0, 0, 0, 1};
    }
  }
  return out;
}

}  // namespace

void RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options,
                 ClusterResult& result) {
  result.report = RunReport{};
  result.failedSlice = -1;
  result.viewCount = result.itemCount = result.columns = result.rows = 0;
  result.boundaries.clear();
  ClusterPlan plan = PlanClusters(scene, options);
  if (!plan.problem.empty()) {
    result.report.status = RunStatus::Refused;
    result.report.message = std::move(plan.problem);
    result.lists.clear();
    result.masks.clear();
    return;
  }
  result.boundaries = plan.boundaries;
  result.viewCount = plan.viewCount;
  result.itemCount = plan.itemCount;
  result.columns = plan.columns;
  result.rows = plan.rows;
  const int32_t slices = plan.slices();
  // Lists for view v of slice s go to element v x slices + s.
  const size_t cells = static_cast<size_t>(result.viewCount) * static_cast<size_t>(slices);
  result.lists.resize(options.lists ? cells : 0);
  result.masks.resize(options.masks ? cells : 0);
  bool anyRotated = false;
  for (const Box& box : scene.boxes) anyRotated |= box.rotationKind != Box::Rotation::None;

  for (size_t g = 0; g + 1 < plan.groupStart.size(); ++g) {
    const int32_t begin = plan.groupStart[g], end = plan.groupStart[g + 1];
    // The runs of the group's slices, each of only the items that can reach it.
    std::vector<SceneJob> runs(static_cast<size_t>(end - begin));
    std::vector<SpanView> views(runs.size());
    for (int32_t s = begin; s < end; ++s) {
      SceneJob& run = runs[static_cast<size_t>(s - begin)];
      run = BuildSceneJob(SliceScene(scene, plan, s, anyRotated));
      if (run.job.itemsPerView > 0) {
        RunReport report = runtime.Run(run.job, run.viewCount);
        if (!report.ok()) {
          result.report = std::move(report);
          result.failedSlice = s;
          result.lists.clear();
          result.masks.clear();
          return;
        }
      }
      views[static_cast<size_t>(s - begin)] = SpanView(run.spans, LayoutOf(run.job, run.viewCount));
      if (options.onSlice) options.onSlice(s + 1, slices);
    }

    // Their lists: (view, slice) pairs side by side on the workers when there are enough of
    // them, else each pair's bands.
    const int32_t pairs = result.viewCount * (end - begin);
    auto convert = [&](Runtime* rt, int32_t pair) {
      const int32_t v = pair % result.viewCount, s = begin + pair / result.viewCount;
      const Source source{&views[static_cast<size_t>(s - begin)], v,
                          plan.items.data() + plan.sliceStart[static_cast<size_t>(s)],
                          result.itemCount};
      const size_t at =
          static_cast<size_t>(v) * static_cast<size_t>(slices) + static_cast<size_t>(s);
      if (options.lists) ConvertLists(rt, source, result.lists[at]);
      if (options.masks) ConvertMasks(rt, source, result.masks[at]);
    };
    if (runtime.options().threads > 1 && pairs >= 2 * runtime.options().threads) {
      runtime.ParallelFor(pairs, [&](int32_t pair) { convert(nullptr, pair); });
    } else {
      for (int32_t pair = 0; pair < pairs; ++pair) convert(&runtime, pair);
    }
  }
}

ClusterResult RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options) {
  ClusterResult result;
  RunClusters(runtime, scene, options, result);
  return result;
}

}  // namespace footprint::runtime
