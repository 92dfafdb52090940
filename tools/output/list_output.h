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
#include <string>

#include "footprint/tile_lists.h"

namespace footprint::tools {

// The document of an Ok cluster result with its lists built.
std::string FormatListsJson(const runtime::ClusterResult& clusters);

// One line: lists per view and slice, entries, and the average items per tile (or cluster),
// over all tiles and over those with at least one item.
std::string ListsSummary(const runtime::ClusterResult& clusters);

// What the lists of a run cost in bytes, before the run, when only their shape is known: the
// part fixed by the shape (the offset tables in memory and as text, and each list's fields) and
// the cost of each entry (4 bytes in memory, at most 12 as text), whose count the run decides.
// A grid of C x R tiles, V views, S slices and N items has at most C x R x V x S x N entries.
struct ListsSize {
  uint64_t fixedBytes = 0;
  uint64_t bytesPerEntry = 0;
  uint64_t maxEntries = 0;
  uint64_t Bound(uint64_t entries) const { return fixedBytes + bytesPerEntry * entries; }
};
ListsSize ListsOutputSize(int32_t columns, int32_t rows, int32_t views, int32_t slices,
                          int32_t items);

}  // namespace footprint::tools
