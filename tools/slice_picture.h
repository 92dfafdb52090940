// The per-slice view of a clustered run: under the picture of a run, one small panel per depth
// slice of view 0, each tile shaded by how many items its list for that slice holds, so that one
// sees the items thin out slice by slice where a tile's whole-range list would count them all.
#pragma once

#include "runtime/tile_lists.h"
#include "tools/canvas.h"

namespace footprint::tools {

// `picture` with the slice panels of view 0 of an Ok cluster result (with lists) added beneath.
Canvas AppendSlicePanels(const Canvas& picture, const runtime::ClusterResult& clusters);

}  // namespace footprint::tools
