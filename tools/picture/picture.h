// The picture of a run: per view (two side by side for a stereo pair), the screen's tile grid
// with every cell shaded by how many items cover it, a legend for the shades, and the projected
// outline of every light and box drawn over it, so that one sees whether the cells hug the items.
// Row 0 is at the bottom, as on the screen.
#pragma once

#include <functional>

#include "footprint/runtime.h"
#include "tools/picture/canvas.h"

namespace footprint::tools {

// The parts of the drawing (the cells of each view, then the outlines of each band of rows) run
// on the threads of `workers` (Runtime::ParallelFor); the canvas is the same on any number of
// them. `most` is the largest number of items covering one cell in any view (MeasureCoverage),
// or -1 to have it worked out here. `onItems` (may be empty) hears about how many outlines are
// drawn, from the threads that draw them.
Canvas DrawPicture(const runtime::Scene& scene, const runtime::SpanView& blocks,
                   runtime::Runtime& workers, int32_t most = -1,
                   const std::function<void(int64_t)>& onItems = {});

// The canvas size of the picture of a camera with `views` views.
struct PictureLayout {
  double scale = 1.0;  // canvas pixels per screen pixel
  int panelWidth = 0, panelHeight = 0;
  int width = 0, height = 0;
  int legendTop = 0;
};
PictureLayout LayOutPicture(const runtime::Camera& camera, int32_t views);

// The shade of a cell that `count` items cover when the busiest cell has `most`.
Rgb HeatColor(int32_t count, int32_t most);

// How many items cover each cell of one view, row-major from row 0 (the bottom row): a count
// per cell of the whole grid, for tests on small grids.
std::vector<int32_t> CoverageCounts(const runtime::SpanView& blocks, int32_t view);

}  // namespace footprint::tools
