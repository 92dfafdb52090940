// The per-tile (and per-cluster) item lists of a run as a JSON file, for renderers and scripts:
//
//   {"columns": C, "rows": R, "views": V, "slices": S,
//    "lists": [{"view": v, "slice": s, "near": n, "far": f,
//               "offsets": [C x R + 1 numbers], "items": [...]}, ...]}
//
// one entry per (view, slice), view by view and slice by slice within a view; tile t (row-major
// from the bottom row) holds items[offsets[t]] up to items[offsets[t + 1]] (excluded), item
// numbers as in span files. near and far are the slice's depth range, written as the shortest
// decimals that read back as the same floats.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "footprint/tile_lists.h"

namespace footprint::tools {

// The document of an Ok cluster result with its lists built, handed to `sink` in pieces of
// about 64 KiB, so that a document of any size takes no more memory than a piece.
void WriteListsJson(const runtime::ClusterResult& clusters,
                    const std::function<void(std::string_view)>& sink);
// The same as one string.
std::string FormatListsJson(const runtime::ClusterResult& clusters);

// One line: lists per view and slice, entries, and the average items per tile (or cluster),
// over all tiles and over those with at least one item.
std::string ListsSummary(const runtime::ClusterResult& clusters);

}  // namespace footprint::tools
