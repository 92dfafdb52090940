// Tile lists and masks from span blocks, and the clustered run that makes them per depth slice.
#include "footprint/tile_lists.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "runtime/list_kernels.h"
#include "runtime/scene_job.h"

namespace footprint::runtime {

namespace {

// A band's difference rows take at most about this many bytes (at least one row), so that they
// and the items placed at their cursors stay in the first-level cache.
constexpr size_t kBandBytes = size_t{16} << 10;
// Below this many span rows per view (blocks x rows) a conversion stays on one thread: waking
// the workers would cost more than it saves.
constexpr int64_t kParallelSpans = int64_t{1} << 15;

// The blocks of one view, and the item number each stands for: block k is item k of a whole
// run, or items[k] of a run of some of the items. `touched` holds each block's RowsTouched,
// read once per conversion: every band looks at every block's rows, and a compact array of
// them stays in the cache where the blocks' first elements, a block's length apart, do not.
struct Source {
  const SpanView* spans;
  int32_t view;
  const uint32_t* items;  // null: block k is item k
  int32_t itemCount;      // items the lists are of
  const CellRange* touched = nullptr;

  int32_t Blocks() const { return spans->layout().items; }
  uint32_t Item(int32_t block) const {
    return items != nullptr ? items[block] : static_cast<uint32_t>(block);
  }
};

// `s` with its touched rows read into `touched`, which is kept by each thread from one
// conversion to the next.
Source WithTouchedRows(Source s) {
  thread_local std::vector<CellRange> touched;
  touched.resize(static_cast<size_t>(s.Blocks()));
  for (int32_t block = 0; block < s.Blocks(); ++block) {
    touched[static_cast<size_t>(block)] = s.spans->Rows(s.view, block);
  }
  s.touched = touched.data();
  return s;
}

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

// The bands of a conversion: as many rows as the cache allows on one thread; on the workers,
// several bands per worker to even out their loads.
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
  const int32_t columns = v.layout().columns;
  for (int32_t block = 0; block < s.Blocks(); ++block) {
    const CellRange rows = s.touched[block];
    const int32_t first = std::max(rows.first, band.begin);
    const int32_t last = std::min(rows.last, band.end - 1);
    if (first > last) continue;
    const RowSpan* const spans = v.Block(s.view, block) + 1;  // row r at spans[r]
    for (int32_t r = first; r <= last; ++r) {
      const CellRange c = ClipToGrid(spans[r], columns);
      if (!c.empty()) visit(block, r, c);
    }
  }
}

// Both conversions overwrite every element of `out` they keep, so storage from an earlier
// conversion is reused as it is, without clearing.
//
// The lists are built band by band, each band's offsets written once and in order:
// - per band, a difference row over the columns (+1 where a span starts, -1 past its end)
//   summed from the left gives every tile's count in time proportional to spans and tiles
//   rather than to covered cells; the running sum of the counts is each tile's offset, written
//   to the offsets and, as the tile's cursor, over the difference just read;
// - the band's spans, as the first pass kept them (in ascending order of their items), are
//   each written at its tiles' cursors, so each tile's list comes out ascending.
// On one thread the bands run in order, each starting where the one before ended. On the
// workers a first pass counts each band's entries (the tiles its spans cover), which places
// every band's items in the one array before any band is built.

// A span of a band as the marking pass read it, kept so that the placing pass need not read the
// blocks again; a band of more spans than this reads them twice, which bounds the memory.
struct BandSpan {
  uint32_t* row;  // the row's differences, then cursors
  uint32_t item;
  int16_t first;
  int16_t last;
};
constexpr size_t kKeptSpans = size_t{1} << 16;

// One band's difference rows, kept by each thread from one conversion to the next and left all
// zero after each (with room for the -1 past the last column), and per row the columns its
// spans reach, outside which every tile repeats the offset before them.
struct BandRows {
  Band band;
  size_t width;  // columns + 1
  uint32_t* differences;
  std::vector<CellRange>* reach;
  std::vector<BandSpan>* spans;
  size_t kept;  // spans the marking pass read; all kept when at most spans->size() - 1

  uint32_t* Row(int32_t r) const {
    return differences + static_cast<size_t>(r - band.begin) * width;
  }
};

BandRows BandRowsOf(Band band, size_t columns, int32_t blocks) {
  thread_local std::vector<uint32_t> differences;
  thread_local std::vector<CellRange> reach;
  thread_local std::vector<BandSpan> spans;
  const size_t width = columns + 1;
  const size_t rows = static_cast<size_t>(band.end - band.begin);
  if (differences.size() < rows * width) differences.resize(rows * width, 0);
  reach.assign(rows, CellRange{static_cast<int32_t>(columns), -1});
  // Room for every span of the band up to kKeptSpans, and one more that a span past those is
  // written to and not kept.
  const size_t room = std::min(kKeptSpans, static_cast<size_t>(blocks) * rows) + 1;
  if (spans.size() < room) {
    std::vector<BandSpan>().swap(spans);
    spans.resize(room);
  }
  return {band, width, differences.data(), &reach, &spans, 0};
}

// +1 at each span's first column, -1 past its last, and the spans kept for placing the items
// (BandRows::kept of them; more than the room means they were not all kept); returns the
// band's entries.
uint64_t MarkDifferences(const Source& s, BandRows& b) {
  BandSpan* const kept = b.spans->data();
  const size_t room = b.spans->size() - 1;
  size_t n = 0;
  uint64_t entries = 0;
  ForEachSpan(s, b.band, [&](int32_t block, int32_t r, CellRange c) {
    uint32_t* const row = b.Row(r);
    row[c.first] += 1;
    row[c.last + 1] -= 1;
    CellRange& reach = (*b.reach)[static_cast<size_t>(r - b.band.begin)];
    reach.first = std::min(reach.first, c.first);
    reach.last = std::max(reach.last, c.last);
    entries += static_cast<uint64_t>(c.last - c.first + 1);
    kept[std::min(n, room)] = {row, s.Item(block), static_cast<int16_t>(c.first),
                               static_cast<int16_t>(c.last)};
    ++n;
  });
  b.kept = n;
  return entries;
}

// The band's offsets from `start` (rowOffsets: its first row's), its cursors over the
// differences, then its items at the cursors, then the differences cleared.
void BuildBand(const Source& s, const BandRows& b, uint32_t start, uint32_t* rowOffsets,
               uint32_t* items) {
  const ListKernels& kernels = SelectedListKernels();
  const size_t columns = b.width - 1;
  // Between the last column one row's spans reach and the first the next row's spans reach,
  // empty rows included, every tile repeats one offset: one fill.
  uint32_t offset = start;
  uint32_t* repeat = rowOffsets;
  for (int32_t r = b.band.begin; r < b.band.end; ++r, rowOffsets += columns) {
    const CellRange c = (*b.reach)[static_cast<size_t>(r - b.band.begin)];
    if (c.empty()) continue;
    FillWords(repeat, static_cast<size_t>(rowOffsets + c.first - repeat), offset);
    offset = kernels.rowOffsets(b.Row(r), rowOffsets, c.first, c.last, offset);
    repeat = rowOffsets + c.last + 1;
  }
  FillWords(repeat, static_cast<size_t>(rowOffsets - repeat), offset);
  // `offset` is now one past the band's last entry, the bound of its cursors.
  const auto placeItem = offset <= uint32_t{std::numeric_limits<int32_t>::max()}
                             ? kernels.placeItem
                             : kSse2ListKernels.placeItem;
  if (b.kept < b.spans->size()) {
    for (size_t k = 0; k < b.kept; ++k) {
      const BandSpan& span = (*b.spans)[k];
      placeItem(span.item, span.row, span.first, span.last, items);
    }
  } else {
    ForEachSpan(s, b.band, [&](int32_t block, int32_t r, CellRange c) {
      placeItem(s.Item(block), b.Row(r), c.first, c.last, items);
    });
  }
  for (int32_t r = b.band.begin; r < b.band.end; ++r) {
    const CellRange c = (*b.reach)[static_cast<size_t>(r - b.band.begin)];
    if (!c.empty()) FillWords(b.Row(r) + c.first, static_cast<size_t>(c.last - c.first + 2), 0);
  }
}

// The tiles the band's spans cover.
uint64_t CountEntries(const Source& s, Band band) {
  uint64_t entries = 0;
  ForEachSpan(s, band,
              [&](int32_t, int32_t, CellRange c) { entries += static_cast<uint64_t>(c.count()); });
  return entries;
}

void CheckEntries(uint64_t total) {
  if (total > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("the tile lists of one view would hold " + std::to_string(total) +
                            " entries; 32-bit offsets address at most 4294967295");
  }
}

void ConvertLists(Runtime* runtime, const Source& source, TileLists& out) {
  const Source s = WithTouchedRows(source);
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

  if (!parallel) {
    // Bands in order, each starting where the one before ended, into the items as they are
    // from an earlier conversion; when they run short, the rest of the bands are counted and the
    // items sized once for all of them, so that they are never copied band after band.
    uint64_t start = 0;
    for (int32_t k = 0; k < bands.count; ++k) {
      BandRows b = BandRowsOf(bands[k], columns, s.Blocks());
      const uint64_t entries = MarkDifferences(s, b);
      if (start + entries > out.items.size()) {
        uint64_t needed = start + entries;
        for (int32_t rest = k + 1; rest < bands.count; ++rest)
          needed += CountEntries(s, bands[rest]);
        CheckEntries(needed);
        out.items.resize(static_cast<size_t>(needed));
      }
      BuildBand(s, b, static_cast<uint32_t>(start),
                offsets + static_cast<size_t>(bands[k].begin) * columns, out.items.data());
      start += entries;
    }
    out.items.resize(static_cast<size_t>(start));
    offsets[tiles] = static_cast<uint32_t>(start);
    return;
  }

  std::vector<uint64_t> bandStart(static_cast<size_t>(bands.count) + 1, 0);
  runtime->ParallelFor(bands.count, [&](int32_t k) {
    bandStart[static_cast<size_t>(k) + 1] = CountEntries(s, bands[k]);
  });
  for (size_t k = 1; k < bandStart.size(); ++k) bandStart[k] += bandStart[k - 1];
  CheckEntries(bandStart.back());
  out.items.resize(static_cast<size_t>(bandStart.back()));
  offsets[tiles] = static_cast<uint32_t>(bandStart.back());
  runtime->ParallelFor(bands.count, [&](int32_t k) {
    BandRows b = BandRowsOf(bands[k], columns, s.Blocks());
    MarkDifferences(s, b);
    BuildBand(s, b, static_cast<uint32_t>(bandStart[static_cast<size_t>(k)]),
              offsets + static_cast<size_t>(bands[k].begin) * columns, out.items.data());
  });
}

void ConvertMasks(Runtime* runtime, const Source& source, TileMasks& out) {
  const Source s = WithTouchedRows(source);
  const SpanLayout& layout = s.spans->layout();
  out.columns = layout.columns;
  out.rows = layout.rows;
  out.itemCount = s.itemCount;
  out.wordsPerTile = static_cast<int32_t>((int64_t{s.itemCount} + 31) / 32);
  const size_t words = static_cast<size_t>(out.wordsPerTile);
  const size_t columns = static_cast<size_t>(layout.columns);
  out.words.assign(columns * static_cast<size_t>(layout.rows) * words, 0);
  // Masks keep no per-band state: one band on one thread, a few per worker on the workers.
  const bool parallel = Parallel(runtime, s);
  const Bands bands = parallel ? BandsOf(layout, true, runtime->options().threads)
                               : Bands{layout.rows, layout.rows, 1};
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

// A ball in one view, in double precision: its centre's lateral position (x, y) and depth (-z),
// its depths from `near` to `far`, and its radius widened as the depths are. The job computes
// every position it compares in single precision, from terms as large as the products in the
// centre's coordinates and the radius, so its positions may stray from the true ones by a few
// units in the last place of those; the ball is widened by far more than that (a ten-thousandth
// of their size), which only lets a few more items run for a slice. A point or radius so large
// that the sums overflow gives infinite or NaN values, and such a ball reaches every slice.
struct ViewBall {
  double x;
  double y;
  double depth;
  double radius;
  double near;
  double far;
  bool finite;
};

// The ball of radius r around world point p, its centre moved by `shift` in view space (for a
// cone's ball, along its axis).
ViewBall BallInView(const float4x4& m, float3 p, double r, const double (&shift)[3]) {
  const float4 rows[3] = {{m.c0.x, m.c1.x, m.c2.x, m.c3.x},
                          {m.c0.y, m.c1.y, m.c2.y, m.c3.y},
                          {m.c0.z, m.c1.z, m.c2.z, m.c3.z}};
  double at[3], size = r;
  for (int k = 0; k < 3; ++k) {
    const double terms[5] = {double{rows[k].x} * p.x, double{rows[k].y} * p.y,
                             double{rows[k].z} * p.z, double{rows[k].w}, shift[k]};
    at[k] = 0.0;
    for (double t : terms) {
      at[k] += t;
      size += std::fabs(t);
    }
  }
  const double widen = r + size * 1e-4 + 1e-30;
  ViewBall b{at[0], at[1], -at[2], widen, -at[2] - widen, -at[2] + widen, true};
  b.finite = std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.near) &&
             std::isfinite(b.far) && std::isfinite(b.radius);
  if (!(b.near == b.near) || !(b.far == b.far)) b.near = -INFINITY, b.far = INFINITY;
  return b;
}

// A cone light's ball: the smallest around its spherical sector, which the job takes in view
// space (the axis transformed and normalised there, the range and the half angle measured
// there). Up to a half angle of 45 degrees the ball through the apex and the base circle,
// beyond it the ball on the base circle, past 90 degrees (or for an axis without a direction)
// the light's own ball. Its radius is widened by a thousandth of the range besides, for the
// tolerance of the job's angle tests.
ViewBall ConeBall(const float4x4& m, const Light& light) {
  const double none[3] = {0.0, 0.0, 0.0};
  const double range = light.range;
  const double half = 0.5 * double{light.coneAngleDegrees} * 3.14159265358979323846 / 180.0;
  const double c = std::cos(half);
  const double axis[3] = {double{m.c0.x} * light.forward.x + double{m.c1.x} * light.forward.y +
                              double{m.c2.x} * light.forward.z,
                          double{m.c0.y} * light.forward.x + double{m.c1.y} * light.forward.y +
                              double{m.c2.y} * light.forward.z,
                          double{m.c0.z} * light.forward.x + double{m.c1.z} * light.forward.y +
                              double{m.c2.z} * light.forward.z};
  const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (!(c > 0.0) || !(length > 0.0) || !std::isfinite(length)) {
    return BallInView(m, light.position, range, none);
  }
  const double radius = c >= std::sqrt(0.5) ? range / (2.0 * c) : range * std::sin(half);
  const double along = c >= std::sqrt(0.5) ? radius : range * c;
  const double shift[3] = {axis[0] / length * along, axis[1] / length * along,
                           axis[2] / length * along};
  return BallInView(m, light.position, radius + range * 1e-3, shift);
}

// The ball of item `item` (lights first, then boxes) in one view: a sphere light's range around
// its position, a cone's ball (ConeBall), a box's ball through its corners, whatever its
// rotation. False for a light of a kind the job skips, whose block stays empty in every run.
bool ItemBall(const Scene& scene, const float4x4& m, size_t item, ViewBall& ball) {
  const double none[3] = {0.0, 0.0, 0.0};
  if (item < scene.lights.size()) {
    const Light& light = scene.lights[item];
    if (light.kind == kLightSphere) ball = BallInView(m, light.position, light.range, none);
    if (light.kind == kLightCone) ball = ConeBall(m, light);
    return light.kind == kLightSphere || light.kind == kLightCone;
  }
  const Box& box = scene.boxes[item - scene.lights.size()];
  const double x = box.halfSize.x, y = box.halfSize.y, z = box.halfSize.z;
  ball = BallInView(m, box.center, std::sqrt(x * x + y * y + z * z), none);
  return true;
}

// The range [lo, hi] of lateral / depth over the disk of centre (c, d) and radius r (a ball seen
// along one screen axis) cut to depths [n, f], n > 0: the extremes lie where lines from the eye
// touch the disk, if those points lie between the planes, or at the ends of the chords the
// planes cut. False when the cut is empty.
bool SlopeRange(double c, double d, double r, double n, double f, double& lo, double& hi) {
  if (d + r < n || d - r > f) return false;
  lo = INFINITY;
  hi = -INFINITY;
  auto take = [&](double slope) {
    lo = std::min(lo, slope);
    hi = std::max(hi, slope);
  };
  for (double plane : {n, f}) {
    const double k2 = r * r - (plane - d) * (plane - d);
    if (k2 >= 0.0) {
      take((c - std::sqrt(k2)) / plane);
      take((c + std::sqrt(k2)) / plane);
    }
  }
  // Tangent lines lateral = s x depth: (c - s d)^2 = r^2 (1 + s^2).
  const double a = d * d - r * r, b = -2.0 * c * d, k = c * c - r * r;
  const double disc = r * r * (c * c + d * d - r * r);
  double roots[2];
  int count = 0;
  if (a != 0.0 && disc >= 0.0) {
    roots[count++] = (c * d - std::sqrt(disc)) / a;
    roots[count++] = (c * d + std::sqrt(disc)) / a;
  } else if (a == 0.0 && b != 0.0) {
    roots[count++] = -k / b;
  }
  for (int i = 0; i < count; ++i) {
    const double touch = (c * roots[i] + d) / (1.0 + roots[i] * roots[i]);
    if (touch >= n && touch <= f) take(roots[i]);
  }
  return lo <= hi;
}

// Whether the ball's image between depths n and f can come within kCullMargin tiles of the
// grid, along one screen axis: lateral positions (or, in perspective, lateral / depth) map to
// the grid's cells as scale x (value x viewScale + viewOffset). The job's own conservative
// widening of an item's image stays within a row or a column of it, so a ball whose image lies
// farther off the grid than the margin leaves its block empty in a run of those depths.
constexpr double kCullMargin = 2.0;

// How much of the grid, widened by the margin, a ball's image between two depths can reach.
enum class Reach { kNone, kPart, kAll };

// How much of the widened grid the lateral positions (or slopes) lo to hi reach along one axis.
Reach RangeReach(double lo, double hi, double scale, double viewScale, double viewOffset,
                 int32_t cells) {
  const double a = scale * (lo * viewScale + viewOffset);
  const double b = scale * (hi * viewScale + viewOffset);
  if (!std::isfinite(a) || !std::isfinite(b)) return Reach::kPart;
  const double low = std::min(a, b), high = std::max(a, b);
  if (high < -kCullMargin || low > cells + kCullMargin) return Reach::kNone;
  return low >= -kCullMargin && high <= cells + kCullMargin ? Reach::kAll : Reach::kPart;
}

Reach AxisReach(Projection projection, double c, double d, double r, double n, double f,
                double scale, double viewScale, double viewOffset, int32_t cells) {
  double lo = c - r, hi = c + r;
  if (projection == Projection::Perspective) {
    // A ball wholly in front of the eye lies between the two lines from the eye that touch it,
    // at any depths: those slopes alone decide most balls, at a third of the cost of cutting
    // the ball by the planes, and when they do, the cut (which lies within them) agrees.
    const double a = d * d - r * r;
    if (d > r && a > 0.0) {
      const double root = r * std::sqrt(c * c + a);
      const Reach quick =
          RangeReach((c * d - root) / a, (c * d + root) / a, scale, viewScale, viewOffset, cells);
      if (quick != Reach::kPart) return quick;
    }
    if (!SlopeRange(c, d, r, n, f, lo, hi)) return Reach::kPart;
  }
  return RangeReach(lo, hi, scale, viewScale, viewOffset, cells);
}

// Whether the ball's image between depths n and f comes near the grid: kNone when it lies off
// the grid by more than the margin along an axis (the ball leaves nothing in a run of those
// depths), kAll when it lies within the widened grid along both (then so does its image between
// any depths within n and f that it meets), else kPart. A ball beyond the depths reaches none.
Reach BallReach(const GridMapping& g, Projection projection, const ViewBall& ball, double n,
                double f) {
  if (ball.far < n || ball.near > f) return Reach::kNone;
  if (!ball.finite || (projection == Projection::Perspective && !(n > 0.0))) return Reach::kPart;
  const float4 so = g.viewScaleOffset;
  const Reach x = AxisReach(projection, ball.x, ball.depth, ball.radius, n, f, g.gridScale.x, so.x,
                            so.z, g.columns);
  const Reach y = AxisReach(projection, ball.y, ball.depth, ball.radius, n, f, g.gridScale.y, so.y,
                            so.w, g.rows);
  return std::min(x, y);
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

void VisitTileCounts(const SpanView& spans, int32_t view, int32_t firstRow, int32_t lastRow,
                     const std::function<void(int32_t row, const uint32_t* counts)>& visit) {
  const Source s = WithTouchedRows(WholeView(spans, view));
  const SpanLayout& layout = spans.layout();
  if (firstRow < 0 || lastRow >= layout.rows || firstRow > lastRow) {
    throw std::invalid_argument("rows must run from 0 to " + std::to_string(layout.rows - 1) +
                                " (got " + std::to_string(firstRow) + " to " +
                                std::to_string(lastRow) + ")");
  }
  const size_t columns = static_cast<size_t>(layout.columns);
  const Bands bands = BandsOf(layout, false, 1);
  for (int32_t k = firstRow / bands.perBand; k <= lastRow / bands.perBand; ++k) {
    BandRows b = BandRowsOf(bands[k], columns, s.Blocks());
    // The differences become the counts in place, and are left all zero again however the
    // visits end.
    struct Clear {
      const BandRows& b;
      ~Clear() {
        std::fill(b.Row(b.band.begin), b.Row(b.band.begin) + (b.band.end - b.band.begin) * b.width,
                  0);
      }
    } clear{b};
    MarkDifferences(s, b);
    for (int32_t r = std::max(b.band.begin, firstRow); r <= std::min(b.band.end - 1, lastRow);
         ++r) {
      uint32_t* row = b.Row(r);
      for (size_t c = 1; c < columns; ++c) row[c] += row[c - 1];
      visit(r, row);
    }
  }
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
  return n *
         (static_cast<uint64_t>(viewCount) * (static_cast<uint64_t>(rows) + 1) * sizeof(RowSpan) +
          record);
}

uint64_t ClusterPlan::PeakRunBytes() const {
  // The k-th run of every group reuses one storage, which keeps the largest of their sizes.
  std::vector<uint64_t> held;
  for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
    for (int32_t s = groupStart[g]; s < groupStart[g + 1]; ++s) {
      const size_t k = static_cast<size_t>(s - groupStart[g]);
      if (held.size() <= k) held.resize(k + 1, 0);
      held[k] = std::max(held[k], SliceRunBytes(s));
    }
  }
  uint64_t bytes = 0;
  for (uint64_t h : held) bytes += h;
  return bytes;
}

uint64_t ConversionScratchBytes(int32_t columns, int32_t rows, int32_t items) {
  const uint64_t row = (static_cast<uint64_t>(columns) + 1) * sizeof(uint32_t);
  const uint64_t bandRows = std::clamp<uint64_t>(kBandBytes / row, 1, static_cast<uint64_t>(rows));
  const uint64_t kept = std::min<uint64_t>(kKeptSpans, static_cast<uint64_t>(items) * bandRows) + 1;
  return bandRows * (row + sizeof(CellRange)) + static_cast<uint64_t>(items) * sizeof(CellRange) +
         kept * sizeof(BandSpan);
}

namespace {

// What the plan looks at for every item: the views' matrices, the grid and the slices.
struct PlanInputs {
  const Scene& scene;
  std::vector<float4x4> views;
  GridMapping grid;
  const std::vector<float>& boundaries;
};

// Appends the slices `item` can reach in any view, ascending.
void AppendSlicesReached(const PlanInputs& in, size_t item, std::vector<int32_t>& reached) {
  const std::vector<float>& b = in.boundaries;
  const Projection projection = in.scene.camera.projection;
  const int32_t slices = static_cast<int32_t>(b.size()) - 1;
  ViewBall balls[2] = {};
  // Per view, what the ball's image over all the depths it meets reaches: only a ball partly
  // near the grid is looked at slice by slice.
  Reach whole[2] = {Reach::kNone, Reach::kNone};
  int32_t first = slices, last = -1;
  for (size_t v = 0; v < in.views.size(); ++v) {
    if (!ItemBall(in.scene, in.views[v], item, balls[v])) continue;
    int32_t f, l;
    SlicesMet(b, {balls[v].near, balls[v].far}, f, l);
    if (f > l) continue;
    whole[v] = BallReach(in.grid, projection, balls[v], std::max<double>(balls[v].near, b.front()),
                         std::min<double>(balls[v].far, b.back()));
    if (whole[v] != Reach::kNone) first = std::min(first, f), last = std::max(last, l);
  }
  for (int32_t s = first; s <= last; ++s) {
    const double n = b[static_cast<size_t>(s)];
    const double f = b[static_cast<size_t>(s) + 1];
    for (size_t v = 0; v < in.views.size(); ++v) {
      if (whole[v] == Reach::kNone || balls[v].far < n || balls[v].near > f) continue;
      if (whole[v] == Reach::kAll ||
          BallReach(in.grid, projection, balls[v], n, f) != Reach::kNone) {
        reached.push_back(s);
        break;
      }
    }
  }
}

// Items per part when the plan's items are shared among the runtime's workers.
constexpr size_t kPlanItemsPerPart = 128;

// The plan of a checked scene; with a runtime of several threads, its items' slices are worked
// out on the workers, in parts of neighbouring items, and joined in item order: the same plan.
ClusterPlan PlanValidClusters(const Scene& scene, const ClusterOptions& options,
                              Runtime* runtime = nullptr) {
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
  PlanInputs in{scene, {}, DeriveGridMapping(scene.camera), plan.boundaries};
  for (const View& view : scene.camera.views) in.views.push_back(WorldToView(view));
  plan.viewCount = static_cast<int32_t>(scene.camera.views.size());
  plan.itemCount = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
  plan.columns = in.grid.columns;
  plan.rows = in.grid.rows;
  const int32_t slices = plan.slices();

  // Per item the slices it can reach in any view, item by item (each part's items after the
  // part before), then the items of each slice in ascending order, by counting.
  const size_t items = static_cast<size_t>(plan.itemCount);
  const size_t parts = std::max<size_t>(1, (items + kPlanItemsPerPart - 1) / kPlanItemsPerPart);
  std::vector<std::vector<int32_t>> partReached(parts);
  std::vector<uint64_t> itemStart(items + 1, 0);  // within its part, until joined
  auto planPart = [&](int32_t part) {
    const size_t begin = static_cast<size_t>(part) * kPlanItemsPerPart;
    std::vector<int32_t>& reached = partReached[static_cast<size_t>(part)];
    for (size_t item = begin; item < std::min(items, begin + kPlanItemsPerPart); ++item) {
      AppendSlicesReached(in, item, reached);
      itemStart[item + 1] = reached.size();
    }
  };
  if (runtime != nullptr && runtime->options().threads > 1 && parts > 1) {
    runtime->ParallelFor(static_cast<int32_t>(parts), planPart);
  } else {
    for (size_t part = 0; part < parts; ++part) planPart(static_cast<int32_t>(part));
  }
  std::vector<int32_t> reached;  // the slices of every item, item after item
  for (size_t part = 0; part < parts; ++part) {
    const uint64_t before = reached.size();
    const size_t begin = part * kPlanItemsPerPart;
    for (size_t item = begin; item < std::min(items, begin + kPlanItemsPerPart); ++item) {
      itemStart[item + 1] += before;
    }
    reached.insert(reached.end(), partReached[part].begin(), partReached[part].end());
  }
  std::vector<uint64_t> counts(static_cast<size_t>(slices) + 1, 0);
  for (int32_t s : reached) ++counts[static_cast<size_t>(s) + 1];
  for (size_t s = 1; s < counts.size(); ++s) counts[s] += counts[s - 1];
  plan.sliceStart = counts;
  plan.items.resize(static_cast<size_t>(counts.back()));
  for (size_t item = 0; item < static_cast<size_t>(plan.itemCount); ++item) {
    for (uint64_t k = itemStart[item]; k < itemStart[item + 1]; ++k) {
      plan.items[counts[static_cast<size_t>(reached[k])]++] = static_cast<uint32_t>(item);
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

// The plan of a scene not yet checked: refused as ValidateScene refuses it.
ClusterPlan PlanSceneClusters(const Scene& scene, const ClusterOptions& options,
                              Runtime* runtime = nullptr) {
  if (std::string why = ValidateScene(scene); !why.empty()) return Refused(why);
  return PlanValidClusters(scene, options, runtime);
}

}  // namespace

ClusterPlan PlanClusters(const Scene& scene, const ClusterOptions& options) {
  return PlanSceneClusters(scene, options);
}

ClusterPlan PlanClusters(const ValidScene& scene, const ClusterOptions& options) {
  return PlanValidClusters(scene.scene(), options);
}

namespace {

// Element view x slices + slice of one form of a clustered run's lists; `form` names it when
// there is no such element (a view or slice outside, or a form that was not built).
template <typename Form>
const Form& ClusterCell(const std::vector<Form>& cells, const ClusterResult& r, int32_t view,
                        int32_t slice, const char* form) {
  if (view < 0 || view >= r.viewCount || slice < 0 || slice >= r.slices() || cells.empty()) {
    throw std::out_of_range(std::string("no cluster ") + form + " for view " +
                            std::to_string(view) + ", slice " + std::to_string(slice));
  }
  return cells[static_cast<size_t>(view) * static_cast<size_t>(r.slices()) +
               static_cast<size_t>(slice)];
}

}  // namespace

const TileLists& ClusterResult::Lists(int32_t view, int32_t slice) const {
  return ClusterCell(lists, *this, view, slice, "lists");
}

const TileMasks& ClusterResult::Masks(int32_t view, int32_t slice) const {
  return ClusterCell(masks, *this, view, slice, "masks");
}

namespace {

// v resized to n, its contents not kept: storage too small is given back before the larger is
// taken, so that the two are never held at once.
template <typename T>
void ResizeDiscarding(std::vector<T>& v, size_t n) {
  if (n > v.capacity()) std::vector<T>().swap(v);
  v.resize(n);
}

// The run of slice `slice` into `run`, whose storage is reused: the whole scene's record with
// the slice's near and far planes, and the records of the items that can reach the slice, each
// the same bits as in a run of the whole scene (the box rotations included: when any box of the
// scene is rotated, every box's record carries a matrix, an unrotated one the identity, and the
// record says so whichever boxes the slice holds). The spans are sized but not cleared: the job
// resets every block it runs.
void BuildSliceJob(const Scene& scene, const FootprintJob& whole, const ClusterPlan& plan,
                   int32_t slice, SceneJob& run) {
  const size_t s = static_cast<size_t>(slice);
  const uint32_t* const first = plan.items.data() + plan.sliceStart[s];
  const uint32_t* const last = plan.items.data() + plan.sliceStart[s + 1];
  // Items are ascending and number the lights first, so the slice's lights come first.
  const uint32_t lights = static_cast<uint32_t>(scene.lights.size());
  const uint32_t* const split = std::lower_bound(first, last, lights);
  ResizeDiscarding(run.lights, static_cast<size_t>(split - first));
  for (size_t k = 0; k < run.lights.size(); ++k)
    run.lights[k] = LightRecordOf(scene.lights[first[k]]);
  ResizeDiscarding(run.boxes, static_cast<size_t>(last - split));
  for (size_t k = 0; k < run.boxes.size(); ++k) {
    run.boxes[k] = BoxRecordOf(scene.boxes[split[k] - lights]);
  }
  run.viewCount = static_cast<int32_t>(scene.camera.views.size());
  run.job = whole;
  run.job.nearPlane = plan.boundaries[s];
  run.job.farPlane = plan.boundaries[s + 1];
  run.job.itemsPerView = static_cast<int32_t>(last - first);
  ResizeDiscarding(run.spans, static_cast<size_t>(run.viewCount) *
                                  static_cast<size_t>(last - first) *
                                  static_cast<size_t>(run.job.spansPerItem));
  run.Bind();
}

}  // namespace

namespace {

void RunPlannedClusters(Runtime& runtime, const Scene& scene, ClusterPlan plan,
                        const ClusterOptions& options, ClusterResult& result) {
  result.report = RunReport{};
  result.failedSlice = -1;
  result.viewCount = result.itemCount = result.columns = result.rows = 0;
  result.boundaries.clear();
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
  const FootprintJob whole = SceneJobRecord(scene);

  for (size_t g = 0; g + 1 < plan.groupStart.size(); ++g) {
    const int32_t begin = plan.groupStart[g], end = plan.groupStart[g + 1];
    // The runs of the group's slices, each of only the items that can reach it.
    if (result.runs.size() < static_cast<size_t>(end - begin)) {
      result.runs.resize(static_cast<size_t>(end - begin));
    }
    // The group's records, one slice to a part on the workers.
    auto build = [&](int32_t k) {
      BuildSliceJob(scene, whole, plan, begin + k, result.runs[static_cast<size_t>(k)]);
    };
    if (runtime.options().threads > 1 && end - begin > 1) {
      runtime.ParallelFor(end - begin, build);
    } else {
      for (int32_t k = 0; k < end - begin; ++k) build(k);
    }
    std::vector<FootprintJob> jobs;
    std::vector<int32_t> jobSlice;
    for (int32_t s = begin; s < end; ++s) {
      const SceneJob& run = result.runs[static_cast<size_t>(s - begin)];
      if (run.job.itemsPerView > 0) {
        jobs.push_back(run.job);
        jobSlice.push_back(s);
      }
    }
    // All in one round, so that the items of neighbouring slices run side by side on the
    // workers rather than each slice's few on its own.
    std::vector<RunReport> reports = runtime.RunMany(jobs, result.viewCount);
    for (size_t k = 0; k < reports.size(); ++k) {
      if (!reports[k].ok()) {
        result.report = std::move(reports[k]);
        result.failedSlice = jobSlice[k];
        result.lists.clear();
        result.masks.clear();
        return;
      }
    }
    std::vector<SpanView> views(static_cast<size_t>(end - begin));
    for (int32_t s = begin; s < end; ++s) {
      const SceneJob& run = result.runs[static_cast<size_t>(s - begin)];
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

}  // namespace

void RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options,
                 ClusterResult& result) {
  RunPlannedClusters(runtime, scene, PlanSceneClusters(scene, options, &runtime), options, result);
}

void RunClusters(Runtime& runtime, const ValidScene& scene, const ClusterOptions& options,
                 ClusterResult& result) {
  RunPlannedClusters(runtime, scene.scene(), PlanValidClusters(scene.scene(), options, &runtime),
                     options, result);
}

ClusterResult RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options) {
  ClusterResult result;
  RunClusters(runtime, scene, options, result);
  return result;
}

ClusterResult RunClusters(Runtime& runtime, const ValidScene& scene,
                          const ClusterOptions& options) {
  ClusterResult result;
  RunClusters(runtime, scene, options, result);
  return result;
}

}  // namespace footprint::runtime
