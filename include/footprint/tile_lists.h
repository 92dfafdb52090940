// Per-tile and per-cluster item lists: from the row spans of a run to what a renderer uploads.
//
//   span blocks of one view (SpanView), each item read only over the rows it touches
//     --per band of rows, in order--> +1 / -1 per span in the band's difference rows
//     --running sums, 4 or 16 columns a step--> offsets (one entry per tile, plus one), and
//                                               each tile's cursor over its difference
//     --filling pass---> items                  (ascending within each tile)
//     --marking pass---> one bit per (tile, item) (the mask form)
//
//   scene + depth slices --PlanClusters: the items that can reach each slice--> one run per
//     slice of only those items, near and far set to the slice's ends --> the same two forms
//     per (view, slice): the clusters of clustered shading.
//
// Tiles are the grid's cells, numbered row-major from the bottom row: tile = row x columns +
// column. A row span's column -1 or `columns` stands for coverage beyond the left or right edge,
// which touches no tile, so spans are clipped to columns 0 .. columns - 1 (ClipToGrid): (-1, 4)
// lists the item in columns 0 to 4, (-1, -1) lists it nowhere in that row. Element 0 of a block
// (the row range) says which rows to read: those it holds and the one on either side
// (RowsTouched). Lights the job skips and items that reach nothing leave empty blocks, and so
// appear in no list.
//
// A band holds as many rows as keep its difference rows and the items placed at their cursors
// in the first-level cache. On one thread the bands run in order, each starting where the one
// before ended; the conversion of a large view on several threads counts each band's entries
// first and then builds the bands on the runtime's workers (Runtime::ParallelFor), and a
// clustered run converts its (view, slice) pairs in parallel instead. Each band or pair owns
// its tiles' offsets, items and masks, so the result is the same bits on any thread count.
// Each converting thread keeps, from one conversion to the next, one band's difference rows, the
// band's spans as the first pass read them (up to 65,536, so that the second pass need not read
// the blocks again) and a copy of every block's row range (ConversionScratchBytes); the rest is
// the lists themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::runtime {

// The items that touch each tile of one view, in compressed sparse row form.
struct TileLists {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t itemCount = 0;
  // columns x rows + 1 entries, offsets[0] = 0: tile t's items are items[offsets[t]] up to
  // items[offsets[t + 1]] (excluded).
  std::vector<uint32_t> offsets;
  // Item numbers as the job numbers them (lights first, then boxes), ascending within a tile.
  std::vector<uint32_t> items;

  // The items of the tile in `column` and `row` (0 = bottom row). Throws std::out_of_range for
  // a tile outside the grid.
  std::span<const uint32_t> Tile(int32_t column, int32_t row) const;

  friend bool operator==(const TileLists&, const TileLists&) = default;
};

// The same contents as one bit mask per tile of one view.
struct TileMasks {
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t itemCount = 0;
  int32_t wordsPerTile = 0;  // ceil(itemCount / 32)
  // columns x rows x wordsPerTile words, tile by tile in the order of TileLists: item i of tile
  // t is bit i % 32 (least significant first) of words[t x wordsPerTile + i / 32]. Bits past
  // itemCount are zero.
  std::vector<uint32_t> words;

  // Whether `item` touches the tile. Throws std::out_of_range for a tile or item outside.
  bool Contains(int32_t column, int32_t row, int32_t item) const;

  friend bool operator==(const TileMasks&, const TileMasks&) = default;
};

// The lists or masks of view `view` of the span blocks `spans` reads (SpanView: from
// SceneResult::Blocks, or from any span array and its SpanLayout), into `out`, whose storage is
// reused: a renderer that builds lists every frame into the same objects allocates nothing once
// they have grown to the scene's size (fresh memory costs a page fault per page on first touch,
// which can outweigh the conversion). Only the rows each block's row range reaches are read
// (RowsTouched). Throws std::invalid_argument when `view` is not one of the layout's views;
// std::length_error when a view's lists would hold 2^32 entries or more (their offsets are
// 32-bit); std::bad_alloc when memory runs out. On an exception `out` is valid but its contents
// are unspecified.
void BuildTileLists(Runtime& runtime, const SpanView& spans, int32_t view, TileLists& out);
void BuildTileMasks(Runtime& runtime, const SpanView& spans, int32_t view, TileMasks& out);

// The same, returning new lists or masks.
TileLists BuildTileLists(Runtime& runtime, const SpanView& spans, int32_t view);
TileMasks BuildTileMasks(Runtime& runtime, const SpanView& spans, int32_t view);

// How many items cover each tile of rows firstRow to lastRow (0 = bottom row) of view `view`:
// visit(row, counts) once per row, rows ascending, with counts[c] for columns 0 to columns - 1,
// valid during the call only. Counted as the lists are (difference rows summed from the left,
// in bands of rows), in time proportional to the spans and the tiles, holding no more than
// ConversionScratchBytes. The counts live in that thread's scratch, so `visit` must not count
// or convert lists or masks itself. Throws std::invalid_argument when `view`
// is not one of the layout's views or the rows are not firstRow <= lastRow within the grid.
void VisitTileCounts(const SpanView& spans, int32_t view, int32_t firstRow, int32_t lastRow,
                     const std::function<void(int32_t row, const uint32_t* counts)>& visit);

// The scratch memory each thread that converts a view of `items` blocks on a grid of `columns`
// x `rows` keeps (from one conversion to the next), for memory estimates.
uint64_t ConversionScratchBytes(int32_t columns, int32_t rows, int32_t items);

// ---------------------------------------------------------------------------------------------
// Clusters: tiles cut into depth slices
// ---------------------------------------------------------------------------------------------

// slices + 1 depths from nearPlane to farPlane, the first and last exactly those two. Spaced
// exponentially (boundary k = near x (far / near)^(k / slices)) when nearPlane > 0, so that
// slices keep the same proportions on screen at every depth; evenly when nearPlane <= 0, which
// only an orthographic camera allows. Computed in double precision and rounded once. Throws
// std::invalid_argument unless both are finite, farPlane > nearPlane and slices >= 1. The
// depths increase, but neighbours may round to the same float when the range is too narrow for
// the count; RunClusters refuses such boundaries.
std::vector<float> SliceBoundaries(float nearPlane, float farPlane, int32_t slices);

struct ClusterOptions {
  // Slice k runs from boundaries[k] to boundaries[k + 1]: at least two finite, strictly
  // increasing depths. Empty: `slices` slices from the camera's near to its far plane
  // (SliceBoundaries).
  std::vector<float> boundaries = {};
  int32_t slices = 16;
  bool lists = true;   // build ClusterResult::lists
  bool masks = false;  // build ClusterResult::masks
  // Told (on the calling thread) how many slices have run so far, out of how many, for each
  // slice once its group (ClusterPlan) has run; may be empty.
  std::function<void(int32_t done, int32_t slices)> onSlice = {};
};

// Which items a clustered run runs in each slice, worked out from the scene alone: per item and
// view a bounding ball (a sphere light's range, the smallest ball around a cone's spherical
// sector, the ball through a box's corners), widened for the job's single-precision rounding;
// an item can reach a slice when in some view its ball meets the slice's depths and the ball's
// image between those depths comes within two tiles of the grid (the job's conservative
// widening stays within one). An item that cannot reach a slice leaves an empty block in that
// slice's run, so only the others are run for it. Slices run in groups, each group's runs held
// at once so that its lists can be built in parallel; a group holds at most about
// kClusterGroupBytes of spans and records, or one slice when a slice alone needs more.
struct ClusterPlan {
  // "" or why the scene or the options cannot be run in slices (RunClusters refuses the same).
  std::string problem;
  std::vector<float> boundaries;  // slices + 1 depths
  int32_t viewCount = 0;
  int32_t itemCount = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  // Per slice, the items run for it (ascending, as the job numbers them): slices x ... lists,
  // flattened: slice s's items are items[sliceStart[s]] to items[sliceStart[s + 1]] (excluded).
  std::vector<uint32_t> items;
  std::vector<uint64_t> sliceStart;
  std::vector<int32_t> groupStart;  // first slice of each group, then slices

  int32_t slices() const { return boundaries.empty() ? 0 : int32_t(boundaries.size()) - 1; }
  // The span and record bytes a slice's run holds.
  uint64_t SliceRunBytes(int32_t slice) const;
  // The most that the storage of the slice runs holds (ClusterResult::runs, reused from group to
  // group), besides the plan itself.
  uint64_t PeakRunBytes() const;
};

inline constexpr uint64_t kClusterGroupBytes = uint64_t{32} << 20;

// The plan RunClusters follows for `scene` and `options` (whose onSlice is not used). The
// ValidScene form does not check the scene again.
ClusterPlan PlanClusters(const Scene& scene, const ClusterOptions& options);
ClusterPlan PlanClusters(const ValidScene& scene, const ClusterOptions& options);

// The lists of every (view, slice).
struct ClusterResult {
  // Ok; Refused (the scene, the options or a slice's camera broke a rule; nothing ran); or the
  // report of the first slice whose run was not Ok, and then no lists are kept.
  RunReport report;
  int32_t failedSlice = -1;  // the slice whose run failed, else -1
  int32_t viewCount = 0;
  int32_t itemCount = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<float> boundaries;  // slices + 1 depths
  std::vector<TileLists> lists;   // element view x slices + slice, when asked for
  std::vector<TileMasks> masks;   // likewise
  // The records and spans of the slice runs (one group's at a time), kept so that a result
  // reused from frame to frame allocates nothing for them once grown; contents unspecified.
  std::vector<SceneJob> runs;

  bool ok() const { return report.ok(); }
  int32_t slices() const { return boundaries.empty() ? 0 : int32_t(boundaries.size()) - 1; }
  // Throw std::out_of_range for a view or slice outside, or a form that was not built.
  const TileLists& Lists(int32_t view, int32_t slice) const;
  const TileMasks& Masks(int32_t view, int32_t slice) const;
};

// The lists of the scene cut into depth slices: each slice's lists are exactly those of a run
// of the whole scene with the camera's near and far planes set to the slice's ends (each
// slice's camera must pass ValidateCamera: a perspective slice must start beyond depth 0), but
// only the items that can reach a slice are run for it (PlanClusters), so the work grows with
// what the items reach rather than with slices x items. The job includes both ends of its
// depth range, so an item that reaches a boundary depth is listed in both slices there, and
// the slices together cover every depth from the first boundary to the last. Failures are
// reported as Runtime::RunScene reports them; a conversion's std::length_error or
// std::bad_alloc escapes.
// The ValidScene forms do not check the scene again.
ClusterResult RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options = {});
ClusterResult RunClusters(Runtime& runtime, const ValidScene& scene,
                          const ClusterOptions& options = {});

// The same into `result`, reusing the storage of the lists and masks it holds (as the
// BuildTileLists overloads into `out` do) and of the slice runs; every field is overwritten.
void RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options,
                 ClusterResult& result);
void RunClusters(Runtime& runtime, const ValidScene& scene, const ClusterOptions& options,
                 ClusterResult& result);

}  // namespace footprint::runtime
