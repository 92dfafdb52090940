#include "tools/output/list_output.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace footprint::tools {

namespace {

// Text of one number at most: a 32-bit value is 10 digits, and ", " separates it from the next.
constexpr uint64_t kNumberText = 12;
// The fields of one list besides its numbers, with two float depths of at most 15 characters.
constexpr uint64_t kListText = 128;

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

void AppendArray(std::string& out, const std::vector<uint32_t>& values) {
  out += '[';
  for (size_t n = 0; n < values.size(); ++n) {
    if (n > 0) out += ", ";
    Append(out, values[n]);
  }
  out += ']';
}

}  // namespace

std::string FormatListsJson(const runtime::ClusterResult& c) {
  const int32_t slices = c.slices();
  uint64_t entries = 0;
  for (const runtime::TileLists& l : c.lists) entries += l.items.size();
  const ListsSize size = ListsOutputSize(c.columns, c.rows, c.viewCount, slices, c.itemCount);
  std::string out;
  out.reserve(static_cast<size_t>(size.fixedBytes + kNumberText * entries));
  out += "{\n  \"columns\": " + std::to_string(c.columns) +
         ",\n  \"rows\": " + std::to_string(c.rows) +
         ",\n  \"views\": " + std::to_string(c.viewCount) +
         ",\n  \"slices\": " + std::to_string(slices) + ",\n  \"lists\": [";
  for (int32_t v = 0; v < c.viewCount; ++v) {
    for (int32_t s = 0; s < slices; ++s) {
      const runtime::TileLists& lists = c.Lists(v, s);
      out += v + s > 0 ? ",\n    " : "\n    ";
      out +=
          "{\"view\": " + std::to_string(v) + ", \"slice\": " + std::to_string(s) + ", \"near\": ";
      AppendDepth(out, c.boundaries[static_cast<size_t>(s)]);
      out += ", \"far\": ";
      AppendDepth(out, c.boundaries[static_cast<size_t>(s) + 1]);
      out += ", \"offsets\": ";
      AppendArray(out, lists.offsets);
      out += ", \"items\": ";
      AppendArray(out, lists.items);
      out += '}';
    }
  }
  out += "\n  ]\n}\n";
  return out;
}

std::string ListsSummary(const runtime::ClusterResult& c) {
  uint64_t entries = 0, tiles = 0, occupied = 0;
  for (const runtime::TileLists& l : c.lists) {
    entries += l.items.size();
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

ListsSize ListsOutputSize(int32_t columns, int32_t rows, int32_t views, int32_t slices,
                          int32_t items) {
  const uint64_t tiles = uint64_t(columns > 0 ? columns : 0) * uint64_t(rows > 0 ? rows : 0);
  const uint64_t lists = uint64_t(views > 0 ? views : 0) * uint64_t(slices > 0 ? slices : 0);
  ListsSize size;
  size.fixedBytes = 128 + lists * (kListText + (tiles + 1) * (sizeof(uint32_t) + kNumberText));
  size.bytesPerEntry = sizeof(uint32_t) + kNumberText;
  size.maxEntries = tiles * lists * uint64_t(items > 0 ? items : 0);
  return size;
}

}  // namespace footprint::tools
