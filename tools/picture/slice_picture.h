// The per-slice view of a clustered run: under the picture of a run, one small panel per depth
// slice of view 0, each tile shaded by how many items its list for that slice holds, so that one
// sees the items thin out slice by slice where a tile's whole-range list would count them all.
#pragma once

#include <cstdint>

#include "footprint/tile_lists.h"
#include "tools/picture/canvas.h"

namespace footprint::tools {

// `picture` with the slice panels of view 0 of an Ok cluster result (with lists) added beneath.
Canvas AppendSlicePanels(const Canvas& picture, const runtime::ClusterResult& clusters);

// The size in canvas pixels of one slice panel for a grid of `columns` x `rows` tiles: square
// cells of a whole number of pixels, at most kMaxSlicePanel a side; a larger grid shows the
// tile under each pixel's centre.
constexpr int kMaxSlicePanel = 240;
struct SlicePanelSize {
  int width, height;
};
SlicePanelSize SizeSlicePanel(int32_t columns, int32_t rows);

// The bytes AppendSlicePanels takes for `slices` panels beside a picture of `pictureBytes`.
uint64_t SlicePanelBytes(int32_t columns, int32_t rows, int32_t slices, uint64_t pictureBytes);

}  // namespace footprint::tools
