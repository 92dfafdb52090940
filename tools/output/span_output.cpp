/*
 * Converts item spans between a scene result, a SpanTable, JSON and CSV. MakeSpanTable takes the
 * spans over from a result, and ParseSpansJson rebuilds a table from JSON text, throwing
 * InputError with the path of the first element that does not fit. Both writers walk the table
 * view by view and item by item, gather text in a string and hand it to the sink in pieces; the
 * Format functions join those pieces into one string. The parser insists on that same block order,
 * so the writer's loops and the parser's index arithmetic have to change together.
 */
#include "tools/output/span_output.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "tools/scene/input_error.h"
#include "tools/scene/json_reader.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

using nlohmann::json;

namespace {

// A span includes both ends, so first == last is one cell and any first > last is empty, whatever
// the two values are.
bool Empty(RowSpan s) {
  return s.first > s.last;
}

void Fail(const std::string& file, const std::string& at, const std::string& problem) {
  throw InputError(file, at, problem);
}

int32_t ReadInt(const json& v, const std::string& file, const std::string& at, int64_t lo,
                int64_t hi) {
  // The type test comes first because get would throw the library's own error on a string or an
  // object, without the file and path. A number such as 3.0 is stored as a float and is refused.
  // The narrowing below keeps the value as long as lo and hi lie within int32_t.
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi) {
    Fail(file, at, "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return static_cast<int32_t>(v.get<int64_t>());
}

RowSpan ReadSpan(const json& v, const std::string& file, const std::string& at) {
  // Mirrors AppendSpan, which writes any empty span as null, so the exact pair an empty span held
  // does not survive a round trip.
  if (v.is_null()) return kEmptySpan;
  if (!v.is_array() || v.size() != 2) Fail(file, at, "expected [first, last] or null");
  // Any value a span element holds; the columns beyond the edges are -1 and columns.
  constexpr int64_t lo = std::numeric_limits<int16_t>::min();
  constexpr int64_t hi = std::numeric_limits<int16_t>::max();
  const int32_t first = ReadInt(v[0], file, at + "/0", lo, hi);
  const int32_t last = ReadInt(v[1], file, at + "/1", lo, hi);
  if (first > last) Fail(file, at, "expected first <= last (null stands for the empty span)");
  return {static_cast<int16_t>(first), static_cast<int16_t>(last)};
}

}  // namespace

// Items are numbered with the lights first and the boxes after them: with 3 lights, items 0 to 2
// are lights and item 3 is the first box. A light of another kind is named by its number instead
// of being refused.
std::string ItemKind(const runtime::Scene& scene, int32_t item) {
  if (item >= static_cast<int32_t>(scene.lights.size())) return "box";
  const int32_t kind = scene.lights[static_cast<size_t>(item)].kind;
  if (kind == kLightSphere || kind == kLightCone) return LightKindName(kind);
  return "kind " + std::to_string(kind);
}

namespace {

// An integer's digits appended to `out`.
void AppendInt(std::string& out, int32_t v) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(text, end);
}

void AppendSpan(std::string& out, RowSpan s) {
  if (Empty(s)) {
    out += "null";
    return;
  }
  out += '[';
  AppendInt(out, s.first);
  out += ',';
  AppendInt(out, s.last);
  out += ']';
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Text is handed to the sink in pieces of about this size.
constexpr size_t kPiece = size_t{1} << 16;

}  // namespace

SpanTable MakeSpanTable(const runtime::Scene& scene, runtime::SceneResult result,
                        const std::vector<std::string>& names) {
  SpanTable t;
  t.layout = result.layout();
  bool named = false;
  // Names are kept only if at least one is not empty; the table then has one per item, with ""
  // where the given list is too short. Otherwise t.names stays empty, which the writers allow for.
  for (const std::string& name : names) named = named || !name.empty();
  for (int32_t i = 0; i < t.layout.items; ++i) {
    t.kinds.push_back(ItemKind(scene, i));
    if (named) t.names.push_back(static_cast<size_t>(i) < names.size() ? names[i] : "");
  }
  // The layout has been read by now, so the spans can be moved out of the by-value result without
  // a copy.
  t.spans = std::move(result.spans);
  return t;
}

void WriteSpansJson(const SpanTable& t, const TextSink& sink,
                    const std::function<void(int64_t)>& onBlock) {
  const runtime::SpanView blocks = t.Blocks();
  const runtime::SpanLayout& l = blocks.layout();
  std::string out = "{\n  \"columns\": " + std::to_string(l.columns) +
                    ",\n  \"rows\": " + std::to_string(l.rows) +
                    ",\n  \"views\": " + std::to_string(l.views) +
                    ",\n  \"items\": " + std::to_string(l.items) + ",\n  \"blocks\": [";
  // Each item's kind and name as JSON strings, escaped once.
  std::vector<std::string> heads;
  for (int32_t i = 0; i < l.items; ++i) {
    std::string head = ",\"kind\":" + json(t.kinds[static_cast<size_t>(i)]).dump();
    if (static_cast<size_t>(i) < t.names.size() && !t.names[static_cast<size_t>(i)].empty()) {
      head += ",\"name\":" + json(t.names[static_cast<size_t>(i)]).dump();
    }
    // The head starts with a comma since it follows the item number, and ends just where the row
    // range goes. It is the same in each view, so it is built once per item.
    heads.push_back(std::move(head) + ",\"rowRange\":");
  }
  int64_t written = 0;
  for (int32_t v = 0; v < l.views; ++v) {
    for (int32_t i = 0; i < l.items; ++i) {
      out += v == 0 && i == 0 ? "\n    {\"view\":" : ",\n    {\"view\":";
      AppendInt(out, v);
      out += ",\"item\":";
      AppendInt(out, i);
      out += heads[static_cast<size_t>(i)];
      AppendSpan(out, blocks.RowRange(v, i));
      out += ",\"rows\":[";
      for (int32_t r = 0; r < l.rows; ++r) {
        if (r > 0) out += ',';
        AppendSpan(out, blocks.Row(v, i, r));
        // Checked after each span, so a piece can end in the middle of a block; the sink has to
        // join the pieces in order with nothing between them.
        if (out.size() >= kPiece) {
          sink(out);
          out.clear();
        }
      }
      out += "]}";
      // The count starts at 1 for the first block. The block's last text may still be in out, not
      // yet with the sink.
      if (onBlock) onBlock(++written);
    }
  }
  // Without blocks the bracket closes on the same line, giving "blocks": [].
  out += l.views * l.items > 0 ? "\n  ]\n}\n" : "]\n}\n";
  sink(out);
}

std::string FormatSpansJson(const SpanTable& t) {
  std::string text;
  WriteSpansJson(t, [&](std::string_view piece) { text += piece; });
  return text;
}

SpanTable ParseSpansJson(const std::string& text, const std::string& file) {
  const json doc = ReadJson(std::string_view(text), file);
  if (!doc.is_object()) Fail(file, "/", "expected an object");
  // Returns a reference into doc, so nothing is copied. The contains test is required: operator[]
  // on a const json has undefined behaviour for a key that is not there.
  auto field = [&](const char* key) -> const json& {
    if (!doc.contains(key)) Fail(file, std::string("/") + key, "missing field");
    return doc[key];
  };
  SpanTable t;
  runtime::SpanLayout& l = t.layout;
  l.columns = ReadInt(field("columns"), file, "/columns", 1, runtime::kMaxGridCells);
  l.rows = ReadInt(field("rows"), file, "/rows", 1, runtime::kMaxGridCells);
  l.views = ReadInt(field("views"), file, "/views", 1, 2);
  l.items = ReadInt(field("items"), file, "/items", 0, INT32_MAX);
  // A file holds each block's row range and its rows, nothing past them.
  l.spansPerItem = l.rows + 1;
  const json& blocks = field("blocks");
  const size_t count = static_cast<size_t>(l.views) * static_cast<size_t>(l.items);
  // Checked before the tables are sized, so the item count is backed by blocks that are really in
  // the file.
  if (!blocks.is_array() || blocks.size() != count) {
    Fail(file, "/blocks",
         "expected an array of views x items = " + std::to_string(count) + " blocks");
  }
  t.kinds.resize(static_cast<size_t>(l.items));
  t.spans.assign(count * static_cast<size_t>(l.spansPerItem), kEmptySpan);
  for (size_t n = 0; n < count; ++n) {
    const std::string at = "/blocks/" + std::to_string(n);
    const json& b = blocks[n];
    if (!b.is_object()) Fail(file, at, "expected an object");
    // Undoes the writer's order: with 3 items, block 4 is view 1, item 1. With no items count is 0
    // and the loop never runs, so there is no division by zero.
    const int32_t v = static_cast<int32_t>(n / static_cast<size_t>(l.items));
    const int32_t i = static_cast<int32_t>(n % static_cast<size_t>(l.items));
    // A view of 1 in a file with one view passes ReadInt but fails the comparison with v.
    if (!b.contains("view") || ReadInt(b["view"], file, at + "/view", 0, 1) != v ||
        !b.contains("item") || ReadInt(b["item"], file, at + "/item", 0, INT32_MAX) != i) {
      Fail(file, at,
           "expected the block of view " + std::to_string(v) + ", item " + std::to_string(i) +
               " here");
    }
    if (!b.contains("kind") || !b["kind"].is_string())
      Fail(file, at + "/kind", "expected a string");
    // With two views an item's kind is read twice and the later block wins; the same goes for its
    // name when both blocks have one.
    t.kinds[static_cast<size_t>(i)] = b["kind"].get<std::string>();
    if (b.contains("name")) {
      if (!b["name"].is_string()) Fail(file, at + "/name", "expected a string");
      // The first name found sizes the list and later calls change nothing, so a file without
      // names leaves it empty.
      t.names.resize(static_cast<size_t>(l.items));
      t.names[static_cast<size_t>(i)] = b["name"].get<std::string>();
    }
    RowSpan* block = t.spans.data() + n * static_cast<size_t>(l.spansPerItem);
    if (!b.contains("rowRange")) Fail(file, at + "/rowRange", "missing field");
    block[0] = ReadSpan(b["rowRange"], file, at + "/rowRange");
    if (!b.contains("rows") || !b["rows"].is_array() ||
        b["rows"].size() != static_cast<size_t>(l.rows)) {
      Fail(file, at + "/rows", "expected an array of " + std::to_string(l.rows) + " spans");
    }
    for (int32_t r = 0; r < l.rows; ++r) {
      block[1 + r] =
          ReadSpan(b["rows"][static_cast<size_t>(r)], file, at + "/rows/" + std::to_string(r));
    }
  }
  return t;
}

void WriteSpansCsv(const SpanTable& t, const TextSink& sink,
                   const std::function<void(int64_t)>& onBlock) {
  const runtime::SpanView blocks = t.Blocks();
  const runtime::SpanLayout& l = blocks.layout();
  std::string out = "view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name\n";
  int64_t written = 0;
  for (int32_t v = 0; v < l.views; ++v) {
    for (int32_t i = 0; i < l.items; ++i) {
      const RowSpan rowRange = blocks.RowRange(v, i);
      std::string head =
          std::to_string(v) + "," + std::to_string(i) + "," + t.kinds[static_cast<size_t>(i)] + ",";
      // An empty row range still has to fill two columns, so a lone comma stands for two blank
      // fields.
      head += Empty(rowRange)
                  ? std::string(",")
                  : std::to_string(rowRange.first) + "," + std::to_string(rowRange.last);
      const std::string tail =
          "," +
          (static_cast<size_t>(i) < t.names.size() ? CsvField(t.names[static_cast<size_t>(i)])
                                                   : std::string()) +
          "\n";
      bool any = false;
      for (int32_t r = 0; r < l.rows; ++r) {
        const RowSpan s = blocks.Row(v, i, r);
        if (Empty(s)) continue;
        any = true;
        out += head;
        out += ',';
        AppendInt(out, r);
        out += ',';
        AppendInt(out, s.first);
        out += ',';
        AppendInt(out, s.last);
        out += tail;
        if (out.size() >= kPiece) {
          sink(out);
          out.clear();
        }
      }
      // An item without any covered row still gets one line, with row and both columns blank: an
      // unnamed box 2 in view 0 with an empty row range gives 0,2,box,,,,,, which is nine fields
      // like the header.
      if (!any) out += head + ",,," + tail;
      if (onBlock) onBlock(++written);
    }
  }
  // This last piece can be empty, when the final row has just filled one.
  sink(out);
}

std::string FormatSpansCsv(const SpanTable& t) {
  std::string text;
  WriteSpansCsv(t, [&](std::string_view piece) { text += piece; });
  return text;
}

// Sums count() over the rows of one block, in 64 bits so that the total has more room than a
// single row's count.
int64_t CoveredCells(const runtime::SpanView& blocks, int32_t view, int32_t item) {
  int64_t cells = 0;
  for (int32_t r = 0; r < blocks.layout().rows; ++r) cells += blocks.Columns(view, item, r).count();
  return cells;
}

}  // namespace footprint::tools
