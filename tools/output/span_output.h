// The span blocks of a run as files: JSON (one object per block, read back by ParseSpansJson) or
// CSV (one line per covered row, for spreadsheets and scripts).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::tools {

// A run's span blocks with what the outputs say of each item. The spans lie as `layout` places
// them (the run's own layout, whatever its stride) and are read through Blocks().
struct SpanTable {
  runtime::SpanLayout layout;
  std::vector<std::string> kinds;  // per item: "sphere", "cone", "kind N" (other lights), "box"
  std::vector<std::string> names;  // per item, "" for none (may be empty: no item has a name)
  std::vector<RowSpan> spans;      // layout.Elements() elements

  // Throws std::invalid_argument for an impossible layout or too few spans (SpanView).
  runtime::SpanView Blocks() const { return runtime::SpanView(spans, layout); }
};

// The blocks of an Ok result, its spans taken over as they lie, with each item's kind taken
// from the scene and its name from `names` (lights then boxes; may be empty or shorter).
SpanTable MakeSpanTable(const runtime::Scene& scene, runtime::SceneResult result,
                        const std::vector<std::string>& names = {});

// Where the writers below put their text, piece by piece.
using TextSink = std::function<void(std::string_view)>;

// The item kind word used in span files and summaries.
std::string ItemKind(const runtime::Scene& scene, int32_t item);

// {"columns", "rows", "views", "items", "blocks": [{"view", "item", "kind", "name" (only for an
// item with a name), "rowRange", "rows": [one entry per grid row from row 0 up, [first, last]
// or null when empty]}]}. `onBlock` (may be empty) hears the number of blocks written so far.
void WriteSpansJson(const SpanTable& table, const TextSink& sink,
                    const std::function<void(int64_t)>& onBlock = {});
std::string FormatSpansJson(const SpanTable& table);

// The inverse of FormatSpansJson; throws InputError (with `file` and the JSON pointer) for a
// document that is not such a table.
SpanTable ParseSpansJson(const std::string& text, const std::string& file);

// Header view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name; one line per row
// whose span is not empty, and one line with empty row fields for a block with no such row. An
// empty row range leaves rowFirst and rowLast empty; name is empty for an item without one and
// quoted when it holds a comma, a quote or a line break.
void WriteSpansCsv(const SpanTable& table, const TextSink& sink,
                   const std::function<void(int64_t)>& onBlock = {});
std::string FormatSpansCsv(const SpanTable& table);

// Cells of the grid that a block covers: its row spans clipped to columns 0 .. columns - 1.
int64_t CoveredCells(const runtime::SpanView& blocks, int32_t view, int32_t item);

}  // namespace footprint::tools
