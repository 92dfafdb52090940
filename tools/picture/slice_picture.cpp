/*
 * Draws a finished picture onto a taller canvas and adds beneath it, wrapped into rows, one small
 * heat map per depth slice of view 0. The panel size is worked out first, because canvas width,
 * panels per row and canvas height follow from it. One pass over the slices then finds the largest
 * count, and a second labels each panel and shades it against that count.
 */
#include "tools/picture/slice_picture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/picture/picture.h"

namespace footprint::tools {

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 12;
constexpr int kTitleScale = 2;
constexpr int kLabelScale = 1;
constexpr int kLabelHeight = 5 * kLabelScale + 4;
constexpr Rgb kText{220, 220, 220};

std::string Depth(float depth) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(depth));
  return text;
}

int32_t Count(const runtime::TileLists& lists, int32_t column, int32_t row) {
  // Neighbouring offsets bracket a tile's items, so `offsets` needs one entry more than there are
  // tiles. Widening before the multiplication keeps a large grid from overflowing 32 bits.
  const size_t t =
      static_cast<size_t>(row) * static_cast<size_t>(lists.columns) + static_cast<size_t>(column);
  return static_cast<int32_t>(lists.offsets[t + 1] - lists.offsets[t]);
}

}  // namespace

SlicePanelSize SizeSlicePanel(int32_t columns, int32_t rows) {
  // Square cells of a whole number of pixels; tiles are drawn as squares whatever their shape,
  // unless the grid has more of them than a panel has pixels.
  const int64_t cell = std::max<int64_t>(1, kMaxSlicePanel / std::max<int32_t>(columns, 1));
  return {static_cast<int>(std::min<int64_t>(columns * cell, kMaxSlicePanel)),
          static_cast<int>(std::min<int64_t>(rows * cell, kMaxSlicePanel))};
}

uint64_t SlicePanelBytes(int32_t columns, int32_t rows, int32_t slices, uint64_t pictureBytes) {
  const SlicePanelSize size = SizeSlicePanel(columns, rows);
  // The new canvas holds the picture and the panels with their labels and gaps.
  const uint64_t panel = static_cast<uint64_t>(size.width + kGap) *
                         static_cast<uint64_t>(size.height + kLabelHeight + kGap) * sizeof(Rgb);
  return pictureBytes + panel * static_cast<uint64_t>(slices) + 64 * 1024;
}

Canvas AppendSlicePanels(const Canvas& picture, const runtime::ClusterResult& clusters) {
  const int32_t slices = clusters.slices();
  const int columns = clusters.columns, rows = clusters.rows;
  const SlicePanelSize size = SizeSlicePanel(columns, rows);
  const int panelWidth = size.width, panelHeight = size.height;
  const int width = std::max(picture.width(), 2 * kMargin + panelWidth);
  // The last panel of a row needs no gap after it, so one gap is added before dividing: a width of
  // 1000 with 240-pixel panels gives 980 / 252 = 3 per row.
  const int perRow = std::max(1, (width - 2 * kMargin + kGap) / (panelWidth + kGap));
  const int panelRows = (slices + perRow - 1) / perRow;
  const int titleTop = picture.height();
  const int panelsTop = titleTop + 5 * kTitleScale + 10;
  const int height = panelsTop + panelRows * (kLabelHeight + panelHeight + kGap) + kMargin;

  // The corner pixel supplies the background, so the picture must not be empty.
  const Rgb background = picture.At(0, 0);
  Canvas canvas(width, height, background);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) canvas.Set(x, y, picture.At(x, y));
  }
  canvas.Text(kMargin, titleTop, "VIEW 0, ONE PANEL PER DEPTH SLICE: ITEMS PER CLUSTER", kText,
              kTitleScale);

  // One maximum over all slices, so that a shade means the same count in every panel.
  int32_t most = 0;
  for (int32_t s = 0; s < slices; ++s) {
    const runtime::TileLists& lists = clusters.Lists(0, s);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) most = std::max(most, Count(lists, c, r));
    }
  }
  for (int32_t s = 0; s < slices; ++s) {
    const runtime::TileLists& lists = clusters.Lists(0, s);
    const int left = kMargin + (s % perRow) * (panelWidth + kGap);
    const int top = panelsTop + (s / perRow) * (kLabelHeight + panelHeight + kGap);
    const std::string label = std::to_string(s) + ": " +
                              Depth(clusters.boundaries[static_cast<size_t>(s)]) + " TO " +
                              Depth(clusters.boundaries[static_cast<size_t>(s) + 1]);
    canvas.Text(left, top, label, kText, kLabelScale);
    const int panelTop = top + kLabelHeight;
    // Each pixel shows the tile under it, row 0 at the bottom as on the screen; with whole
    // pixels per tile that is every tile in its square.
    std::vector<int32_t> columnOf(static_cast<size_t>(panelWidth));
    for (int x = 0; x < panelWidth; ++x) {
      columnOf[static_cast<size_t>(x)] = static_cast<int32_t>(int64_t{x} * columns / panelWidth);
    }
    for (int y = 0; y < panelHeight; ++y) {
      // Canvas y runs downward, so the row is flipped: with 17 rows in 136 pixels, y = 0 gives 135
      // * 17 / 136 = 16 and y = 135 gives 0.
      const auto r = static_cast<int32_t>(int64_t{panelHeight - 1 - y} * rows / panelHeight);
      for (int x = 0; x < panelWidth; ++x) {
        canvas.Set(left + x, panelTop + y,
                   HeatColor(Count(lists, columnOf[static_cast<size_t>(x)], r), most));
      }
    }
  }
  return canvas;
}

}  // namespace footprint::tools
