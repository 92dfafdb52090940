/*
 * Gathers the spans of a run into a flat table, writes the table as JSON or CSV, reads the JSON
 * form back and counts the cells an item covers. MakeSpanTable and ParseSpansJson both fill the
 * same layout: blocks ordered by view and then item, each holding the row range followed by one
 * span per grid row. The writers and CoveredCells depend on that order. An empty span has first >
 * last, and becomes null in JSON.
 */
#include "tools/span_output.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/input_error.h"
#include "tools/scene_json.h"

namespace footprint::tools {

using nlohmann::json;

namespace {

// Both ends are inclusive, so first == last is a span of one cell, not an empty one.
bool Empty(RowSpan s) {
  return s.first > s.last;
}

json SpanJson(RowSpan s) {
  if (Empty(s)) return nullptr;
  return json::array({s.first, s.last});
}

// Always throws. The readers below rely on it not returning, as they use the value right after the
// check.
void Fail(const std::string& file, const std::string& at, const std::string& problem) {
  throw InputError(file, at, problem);
}

// The type is tested before the value is fetched, so text or 3.0 is reported with its place in the
// file. Callers pass bounds that fit in int32_t, which the final cast needs.
int32_t ReadInt(const json& v, const std::string& file, const std::string& at, int64_t lo,
                int64_t hi) {
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi) {
    Fail(file, at, "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return static_cast<int32_t>(v.get<int64_t>());
}

// Null is the only accepted spelling of an empty span: [4, 4] is one cell, [7, 3] is refused. The
// bounds are those of int16_t, so the casts keep the value.
RowSpan ReadSpan(const json& v, const std::string& file, const std::string& at) {
  if (v.is_null()) return kEmptySpan;
  if (!v.is_array() || v.size() != 2) Fail(file, at, "expected [first, last] or null");
  const int32_t first = ReadInt(v[0], file, at + "/0", -32768, 32767);
  const int32_t last = ReadInt(v[1], file, at + "/1", -32768, 32767);
  if (first > last) Fail(file, at, "expected first <= last (null stands for the empty span)");
  return {static_cast<int16_t>(first), static_cast<int16_t>(last)};
}

}  // namespace

// Item numbers run through the lights first, so with 3 lights item 3 is the first box. A light of
// another kind, say 7, becomes "kind 7".
std::string ItemKind(const runtime::Scene& scene, int32_t item) {
  if (item >= static_cast<int32_t>(scene.lights.size())) return "box";
  const int32_t kind = scene.lights[static_cast<size_t>(item)].kind;
  if (kind == kLightSphere || kind == kLightCone) return LightKindName(kind);
  return "kind " + std::to_string(kind);
}

// The result must come from this scene, because the kinds are looked up by the result's item
// numbers.
SpanTable MakeSpanTable(const runtime::Scene& scene, const runtime::SceneResult& result) {
  SpanTable t;
  t.viewCount = result.viewCount;
  t.itemCount = result.itemCount;
  t.columns = result.columns;
  t.rows = result.rows;
  for (int32_t i = 0; i < t.itemCount; ++i) t.kinds.push_back(ItemKind(scene, i));
  t.spans.reserve(static_cast<size_t>(t.viewCount) * static_cast<size_t>(t.itemCount) *
                  static_cast<size_t>(t.rows + 1));
  for (int32_t v = 0; v < t.viewCount; ++v) {
    for (int32_t i = 0; i < t.itemCount; ++i) {
      const auto block = result.Block(v, i);
      // Takes exactly rows + 1 spans, the row range and the rows, so that blocks lie back to back
      // at the stride the table uses.
      t.spans.insert(t.spans.end(), block.begin(), block.begin() + t.rows + 1);
    }
  }
  return t;
}

// The outer object is assembled by hand and each block dumped without indentation, which puts one
// block on each line. The ordered type keeps the keys in the order they are set.
std::string FormatSpansJson(const SpanTable& t) {
  std::string out = "{\n  \"columns\": " + std::to_string(t.columns) +
                    ",\n  \"rows\": " + std::to_string(t.rows) +
                    ",\n  \"views\": " + std::to_string(t.viewCount) +
                    ",\n  \"items\": " + std::to_string(t.itemCount) + ",\n  \"blocks\": [";
  for (int32_t v = 0; v < t.viewCount; ++v) {
    for (int32_t i = 0; i < t.itemCount; ++i) {
      const RowSpan* block = t.Block(v, i);
      nlohmann::ordered_json b;
      b["view"] = v;
      b["item"] = i;
      b["kind"] = t.kinds[static_cast<size_t>(i)];
      b["rowRange"] = SpanJson(block[0]);
      json rows = json::array();
      for (int32_t r = 0; r < t.rows; ++r) rows.push_back(SpanJson(block[1 + r]));
      b["rows"] = rows;
      out += (v == 0 && i == 0 ? "\n    " : ",\n    ") + b.dump();
    }
  }
  // Without blocks the array closes on its own line as [].
  return out + (t.viewCount * t.itemCount > 0 ? "\n  ]\n}\n" : "]\n}\n");
}

// Checks the header fields first, then each block against the position it must have. Any mismatch
// throws, so a returned table is complete.
SpanTable ParseSpansJson(const std::string& text, const std::string& file) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    Fail(file, "", std::string("not valid JSON: ") + e.what());
  }
  if (!doc.is_object()) Fail(file, "/", "expected an object");
  // Tests for the key first, since indexing a non-const document with a missing key would insert a
  // null. The reference returned points into doc.
  auto field = [&](const char* key) -> const json& {
    if (!doc.contains(key)) Fail(file, std::string("/") + key, "missing field");
    return doc[key];
  };
  SpanTable t;
  t.columns = ReadInt(field("columns"), file, "/columns", 1, 32767);
  t.rows = ReadInt(field("rows"), file, "/rows", 1, 32767);
  t.viewCount = ReadInt(field("views"), file, "/views", 1, 2);
  t.itemCount = ReadInt(field("items"), file, "/items", 0, INT32_MAX);
  const json& blocks = field("blocks");
  // Compared with the real array length before anything is sized by it, so a large item count with
  // few blocks fails before the allocation.
  const size_t count = static_cast<size_t>(t.viewCount) * static_cast<size_t>(t.itemCount);
  if (!blocks.is_array() || blocks.size() != count) {
    Fail(file, "/blocks",
         "expected an array of views x items = " + std::to_string(count) + " blocks");
  }
  t.kinds.resize(static_cast<size_t>(t.itemCount));
  t.spans.assign(count * static_cast<size_t>(t.rows + 1), kEmptySpan);
  for (size_t n = 0; n < count; ++n) {
    const std::string at = "/blocks/" + std::to_string(n);
    const json& b = blocks[n];
    if (!b.is_object()) Fail(file, at, "expected an object");
    // Blocks are ordered by view, then item: with 5 items, block 7 is view 1, item 2. With no
    // items the loop never runs, so there is no division by zero.
    const int32_t v = static_cast<int32_t>(n / static_cast<size_t>(t.itemCount));
    const int32_t i = static_cast<int32_t>(n % static_cast<size_t>(t.itemCount));
    // Each contains test must precede its lookup, because indexing a const object with a missing
    // key is undefined.
    if (!b.contains("view") || ReadInt(b["view"], file, at + "/view", 0, 1) != v ||
        !b.contains("item") || ReadInt(b["item"], file, at + "/item", 0, INT32_MAX) != i) {
      Fail(file, at,
           "expected the block of view " + std::to_string(v) + ", item " + std::to_string(i) +
               " here");
    }
    if (!b.contains("kind") || !b["kind"].is_string())
      Fail(file, at + "/kind", "expected a string");
    t.kinds[static_cast<size_t>(i)] = b["kind"].get<std::string>();
    // Stays valid while the block is filled, as spans already has its full size.
    RowSpan* block = t.spans.data() + n * static_cast<size_t>(t.rows + 1);
    if (!b.contains("rowRange")) Fail(file, at + "/rowRange", "missing field");
    block[0] = ReadSpan(b["rowRange"], file, at + "/rowRange");
    if (!b.contains("rows") || !b["rows"].is_array() ||
        b["rows"].size() != static_cast<size_t>(t.rows)) {
      Fail(file, at + "/rows", "expected an array of " + std::to_string(t.rows) + " spans");
    }
    for (int32_t r = 0; r < t.rows; ++r) {
      block[1 + r] =
          ReadSpan(b["rows"][static_cast<size_t>(r)], file, at + "/rows/" + std::to_string(r));
    }
  }
  return t;
}

// Writes one line per non-empty row span, repeating the item's leading fields. Item 3, a box with
// rows 2 to 4 and columns 5 to 6 in row 2, gives "0,3,box,2,4,2,5,6".
std::string FormatSpansCsv(const SpanTable& t) {
  std::string out = "view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast\n";
  for (int32_t v = 0; v < t.viewCount; ++v) {
    for (int32_t i = 0; i < t.itemCount; ++i) {
      const RowSpan* block = t.Block(v, i);
      std::string head =
          std::to_string(v) + "," + std::to_string(i) + "," + t.kinds[static_cast<size_t>(i)] + ",";
      head += Empty(block[0])
                  ? std::string(",")
                  : std::to_string(block[0].first) + "," + std::to_string(block[0].last);
      bool any = false;
      for (int32_t r = 0; r < t.rows; ++r) {
        const RowSpan s = block[1 + r];
        if (Empty(s)) continue;
        any = true;
        out += head + "," + std::to_string(r) + "," + std::to_string(s.first) + "," +
               std::to_string(s.last) + "\n";
      }
      // An item covering nothing still gets a line, with the last three fields blank to keep eight
      // columns.
      if (!any) out += head + ",,,\n";
    }
  }
  return out;
}

// Spans may reach past the grid, so each is clipped to its columns first: -2 to 4 on 10 columns
// counts 5 cells. Clipping only raises first and lowers last, so an empty span stays empty and
// adds nothing.
int64_t CoveredCells(const SpanTable& t, int32_t view, int32_t item) {
  const RowSpan* block = t.Block(view, item);
  int64_t cells = 0;
  for (int32_t r = 0; r < t.rows; ++r) {
    const RowSpan s = block[1 + r];
    const int32_t first = std::max<int32_t>(s.first, 0);
    const int32_t last = std::min<int32_t>(s.last, t.columns - 1);
    if (first <= last) cells += last - first + 1;
  }
  return cells;
}

}  // namespace footprint::tools
