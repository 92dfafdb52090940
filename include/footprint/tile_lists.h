// Per-tile and per-cluster item lists: from the row spans of a run to what a renderer uploads.
//
//   span blocks of one view (item by item, row by row)
//     --counting pass--> items per tile --prefix sum--> offsets   (one entry per tile, plus one)
//     --filling pass---> items                                     (ascending within each tile)
//     --marking pass---> one bit per (tile, item)                  (the mask form)
//
//   scene + depth slices --one run per slice, near and far set to the slice's ends--> the same
//     two forms per (view, slice): the clusters of clustered shading.
//
// Tiles are the grid's cells, numbered row-major from the bottom row: tile = row x columns +
// column. A row span's column -1 or `columns` stands for coverage beyond the left or right edge,
// which touches no tile, so spans are clipped to columns 0 .. columns - 1: (-1, 4) lists the item
// in columns 0 to 4, (-1, -1) lists it nowhere in that row. Element 0 of a block (the row range)
// is not read: the rows just outside it may hold columns too, and every row's span counts.
// Lights the job skips and items that reach nothing leave empty blocks, and so appear in no list.
//
// The conversion walks the grid in bands of rows; each band owns its tiles' offsets, items and
// masks, so the result is the same bits on any thread count. On grids where items x rows is
// large it runs on the runtime's workers (Runtime::ParallelFor), otherwise on the caller's
// thread alone. Memory is sized from the spans by the counting pass: nothing is allocated per item.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::runtime {

// Where the span blocks of a run lie: block (view, item) starts at element
// (view x items + item) x spansPerItem of the span array.
struct SpanLayout {
  int32_t views = 0;  // 1 or 2
  int32_t items = 0;  // items per view
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t spansPerItem = 0;  // at least rows + 1
};

SpanLayout LayoutOf(const SceneResult& result);
SpanLayout LayoutOf(const FootprintJob& job, int32_t viewCount);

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

// The lists or masks of view `view` of the span blocks in `spans`, laid out as `layout` says.
// Only the spans are read: they may come from Runtime::Run or from anywhere else.
// Throws std::invalid_argument, naming the value, when the layout is impossible (views not 1 or
// 2, columns or rows outside 1 .. 32767, items negative, spansPerItem below rows + 1), when
// `spans` is shorter than views x items x spansPerItem or when `view` is not one of the views;
// std::length_error when a view's lists would hold 2^32 entries or more (their offsets are
// 32-bit); std::bad_alloc when memory runs out.
TileLists BuildTileLists(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                         int32_t view);
TileMasks BuildTileMasks(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                         int32_t view);

// The same into `out`, whose storage is reused: a renderer that builds lists every frame into
// the same objects allocates nothing once they have grown to the scene's size (fresh memory
// costs a page fault per page on first touch, which can outweigh the conversion). On an
// exception `out` is valid but its contents are unspecified.
void BuildTileLists(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                    int32_t view, TileLists& out);
void BuildTileMasks(Runtime& runtime, std::span<const RowSpan> spans, const SpanLayout& layout,
                    int32_t view, TileMasks& out);

// The same for a scene's result. A result that is not Ok, or has lost its spans, is refused
// with std::invalid_argument; an Ok result without items gives lists in which every tile is
// empty.
TileLists BuildTileLists(Runtime& runtime, const SceneResult& result, int32_t view);
TileMasks BuildTileMasks(Runtime& runtime, const SceneResult& result, int32_t view);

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
};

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

  bool ok() const { return report.ok(); }
  int32_t slices() const { return boundaries.empty() ? 0 : int32_t(boundaries.size()) - 1; }
  // Throw std::out_of_range for a view or slice outside, or a form that was not built.
  const TileLists& Lists(int32_t view, int32_t slice) const;
  const TileMasks& Masks(int32_t view, int32_t slice) const;
};

// Runs the scene once per depth slice, with the camera's near and far planes set to the slice's
// ends (each slice's camera must pass ValidateCamera: a perspective slice must start beyond
// depth 0), and turns each run's spans into lists. The job includes both ends of its depth
// range, so an item that reaches a boundary depth is listed in both slices there, and the
// slices together cover every depth from the first boundary to the last. An item that does
// not reach a slice costs only the reset of its block in that slice's run. Failures are
// reported as Runtime::RunScene reports them; a conversion's std::length_error or
// std::bad_alloc escapes.
ClusterResult RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options = {});

// The same into `result`, reusing the storage of the lists and masks it holds (as the
// BuildTileLists overloads into `out` do); every field is overwritten.
void RunClusters(Runtime& runtime, const Scene& scene, const ClusterOptions& options,
                 ClusterResult& result);

}  // namespace footprint::runtime
