/*
 * Copies a picture onto a taller canvas and draws a grid of small panels below it, one per depth
 * slice of view 0. The layout is settled first, since the canvas needs its final size when it is
 * created. One pass over the lists then finds the highest count, and a second pass colours the
 * tiles against it.
 */
#include "tools/slice_picture.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/picture.h"

namespace footprint::tools {

namespace {

constexpr int kMargin = 16;
constexpr int kGap = 12;
constexpr int kTitleScale = 2;
constexpr int kLabelScale = 1;
constexpr int kLabelHeight = 5 * kLabelScale + 4;
constexpr int kPanelWidth = 240;  // canvas pixels a panel aims at, at least one per tile
constexpr Rgb kText{220, 220, 220};

std::string Depth(float depth) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(depth));
  return text;
}

// Tiles are numbered row by row, and a tile's list ends where the next one starts. With 4 columns,
// column 1 of row 2 is tile 9, holding offsets[10] - offsets[9] items; the last tile therefore
// needs one extra offset after it.
int32_t Count(const runtime::TileLists& lists, int32_t column, int32_t row) {
  const size_t t =
      static_cast<size_t>(row) * static_cast<size_t>(lists.columns) + static_cast<size_t>(column);
  return static_cast<int32_t>(lists.offsets[t + 1] - lists.offsets[t]);
}

}  // namespace

Canvas AppendSlicePanels(const Canvas& picture, const runtime::ClusterResult& clusters) {
  const int32_t slices = clusters.slices();
  const int columns = clusters.columns, rows = clusters.rows;
  // Square cells of a whole number of pixels; tiles are drawn as squares whatever their shape.
  const int cell = std::max(1, kPanelWidth / columns);
  const int panelWidth = columns * cell, panelHeight = rows * cell;
  const int width = std::max(picture.width(), 2 * kMargin + panelWidth);
  // The last panel in a row needs no gap after it, hence the extra kGap. At width 800, 780 / 236
  // gives 3 panels of 224.
  const int perRow = std::max(1, (width - 2 * kMargin + kGap) / (panelWidth + kGap));
  // Rounds up: 16 slices at 3 per row take 6 rows.
  const int panelRows = (slices + perRow - 1) / perRow;
  const int titleTop = picture.height();
  const int panelsTop = titleTop + 5 * kTitleScale + 10;
  const int height = panelsTop + panelRows * (kLabelHeight + panelHeight + kGap) + kMargin;

  const Rgb background = picture.At(0, 0);
  Canvas canvas(width, height, background);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) canvas.Set(x, y, picture.At(x, y));
  }
  canvas.Text(kMargin, titleTop, "VIEW 0, ONE PANEL PER DEPTH SLICE: ITEMS PER CLUSTER", kText,
              kTitleScale);

  // One maximum for all slices, so that equal colours mean equal counts across panels.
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
    // Slice s lies between boundaries s and s + 1, so there must be one more boundary than slices.
    const std::string label = std::to_string(s) + ": " +
                              Depth(clusters.boundaries[static_cast<size_t>(s)]) + " TO " +
                              Depth(clusters.boundaries[static_cast<size_t>(s) + 1]);
    canvas.Text(left, top, label, kText, kLabelScale);
    const int panelTop = top + kLabelHeight;
    for (int r = 0; r < rows; ++r) {
      // Row 0 at the bottom, as on the screen.
      const int y0 = panelTop + (rows - 1 - r) * cell;
      for (int c = 0; c < columns; ++c) {
        canvas.Fill(left + c * cell, y0, left + (c + 1) * cell, y0 + cell,
                    HeatColor(Count(lists, c, r), most));
      }
    }
  }
  return canvas;
}

}  // namespace footprint::tools
