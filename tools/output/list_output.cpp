/*
 * Turns the item lists of a cluster result into JSON text or a one-line summary. WriteListsJson
 * builds the document in a Pieces buffer, which passes its text to the caller's sink as it fills;
 * FormatListsJson runs the same writer with a sink that joins the pieces. ListsSummary reads the
 * result directly and needs no buffer.
 */
#include "tools/output/list_output.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace footprint::tools {

namespace {

// Text is handed to the sink in pieces of about this size.
constexpr size_t kPiece = size_t{1} << 16;

// The largest value, 4294967295, has 10 digits, so it fits in text; to_chars writes no terminator,
// hence the append up to end.
void Append(std::string& out, uint32_t value) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

void AppendDepth(std::string& out, float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

// Gathers text and hands it on whenever a piece is full.
struct Pieces {
  const std::function<void(std::string_view)>& sink;
  std::string text;

  void Flush(size_t at) {
    // Array passes kPiece after each number; the closing call passes 0, which lets through
    // whatever remains.
    if (text.size() < at) return;
    // The sink gets a view of text, which is cleared next, so it must use or copy the bytes before
    // it returns.
    sink(text);
    text.clear();
  }
  void Array(const std::vector<uint32_t>& values) {
    text += '[';
    for (size_t n = 0; n < values.size(); ++n) {
      if (n > 0) text += ", ";
      Append(text, values[n]);
      Flush(kPiece);
    }
    text += ']';
  }
};

}  // namespace

void WriteListsJson(const runtime::ClusterResult& c,
                    const std::function<void(std::string_view)>& sink) {
  const int32_t slices = c.slices();
  Pieces out{sink, {}};
  out.text.reserve(kPiece + 64);
  out.text += "{\n  \"columns\": " + std::to_string(c.columns) +
              ",\n  \"rows\": " + std::to_string(c.rows) +
              ",\n  \"views\": " + std::to_string(c.viewCount) +
              ",\n  \"slices\": " + std::to_string(slices) + ",\n  \"lists\": [";
  for (int32_t v = 0; v < c.viewCount; ++v) {
    for (int32_t s = 0; s < slices; ++s) {
      const runtime::TileLists& lists = c.Lists(v, s);
      // v + s is 0 only for the first entry, which takes no comma before it.
      out.text += v + s > 0 ? ",\n    " : "\n    ";
      out.text +=
          "{\"view\": " + std::to_string(v) + ", \"slice\": " + std::to_string(s) + ", \"near\": ";
      AppendDepth(out.text, c.boundaries[static_cast<size_t>(s)]);
      out.text += ", \"far\": ";
      // Neighbouring slices share a boundary, so boundaries must hold slices + 1 values.
      AppendDepth(out.text, c.boundaries[static_cast<size_t>(s) + 1]);
      out.text += ", \"offsets\": ";
      out.Array(lists.offsets);
      out.text += ", \"items\": ";
      out.Array(lists.items);
      out.text += '}';
    }
  }
  out.text += "\n  ]\n}\n";
  out.Flush(0);
}

std::string FormatListsJson(const runtime::ClusterResult& c) {
  std::string text;
  WriteListsJson(c, [&](std::string_view piece) { text += piece; });
  return text;
}

std::string ListsSummary(const runtime::ClusterResult& c) {
  uint64_t entries = 0, tiles = 0, occupied = 0;
  for (const runtime::TileLists& l : c.lists) {
    entries += l.items.size();
    // Offsets {0, 2, 2, 5} with 5 items give 3 tiles, 2 of them occupied: averages 1.67 and 2.50.
    // Testing t + 1 < size also copes with empty offsets, where size - 1 would wrap.
    for (size_t t = 0; t + 1 < l.offsets.size(); ++t) {
      ++tiles;
      occupied += l.offsets[t + 1] > l.offsets[t] ? 1 : 0;
    }
  }
  const double all = tiles > 0 ? static_cast<double>(entries) / static_cast<double>(tiles) : 0.0;
  const double busy =
      occupied > 0 ? static_cast<double>(entries) / static_cast<double>(occupied) : 0.0;
  char line[256];
  std::snprintf(line, sizeof line,
                "lists: %d view%s x %d depth slice%s, %llu entries; items per %s: %.2f on "
                "average, %.2f over the %llu that hold any\n",
                c.viewCount, c.viewCount == 1 ? "" : "s", c.slices(), c.slices() == 1 ? "" : "s",
                static_cast<unsigned long long>(entries), c.slices() == 1 ? "tile" : "cluster", all,
                busy, static_cast<unsigned long long>(occupied));
  return line;
}

}  // namespace footprint::tools
