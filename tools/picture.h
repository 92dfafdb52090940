// The picture of a run: per view (two side by side for a stereo pair), the screen's tile grid
// with every cell shaded by how many items cover it, a legend for the shades, and the projected
// outline of every light and box drawn over it, so that one sees whether the cells hug the items.
// Row 0 is at the bottom, as on the screen.
#pragma once

#include "runtime/runtime.h"
#include "tools/canvas.h"
#include "tools/span_output.h"

namespace footprint::tools {

Canvas DrawPicture(const runtime::Scene& scene, const SpanTable& table);

// The shade of a cell that `count` items cover when the busiest cell has `most`.
Rgb HeatColor(int32_t count, int32_t most);

// How many items cover each cell of one view, row-major from row 0 (the bottom row).
std::vector<int32_t> CoverageCounts(const SpanTable& table, int32_t view);

}  // namespace footprint::tools
