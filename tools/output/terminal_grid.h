// One item's block as text, for debugging a single light or box in a terminal.
#pragma once

#include <string>

#include "footprint/runtime.h"
#include "tools/output/span_output.h"

namespace footprint::tools {

// The item's description, its row range and covered rows as numbers, then a drawing of the grid
// with the top row first: '#' for a covered cell, '.' for the rest, each row numbered, and '<' or
// '>' beside the border where the coverage runs past the left or right edge. Wide grids are
// drawn with several columns to a character (a character is '#' when any of them is covered);
// tall grids only around the covered rows.
std::string DescribeBlock(const runtime::Scene& scene, const SpanTable& table, int32_t view,
                          int32_t item);

}  // namespace footprint::tools
