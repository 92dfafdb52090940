// Reading JSON documents that come from people and files, defensively. The document is built
// through a SAX handler of our own instead of the parser's default one, so that it can refuse
// what that one accepts or mishandles:
// - nesting deeper than kMaxJsonDepth (a small file of nested brackets would otherwise build a
//   tree whose printing and freeing recurse once per level);
// - a key that appears twice in one object (the parser would keep the last one silently);
// - a number too large for any type, reported at its JSON pointer like any other bad value;
// - a NUL byte, which the parser would take for the end of the input;
// and every error names the file and the JSON pointer of the value at fault, quoting at most a
// few dozen characters of it however large it is.
//
// Elements of chosen top-level arrays can be handed to a callback as soon as each is complete and
// then dropped, so a scene with millions of lights never exists as one document tree.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace footprint::tools {

// Deep enough for every document the command reads (a scene nests five levels).
constexpr int kMaxJsonDepth = 64;

// The characters of a value, a key or a token that an error message quotes at most.
constexpr size_t kMaxQuoted = 40;

// `text` cut to kMaxQuoted characters, with "..." and the full length when it was longer.
std::string Shorten(std::string_view text);

// The type of `value` and its first few characters ("string \"abc\"", "array [1,2,...]"),
// without printing the whole value.
std::string Describe(const nlohmann::json& value);

// A JSON pointer token for `key`: '~' and '/' escaped, shortened as by Shorten.
std::string PointerToken(std::string_view key);

struct JsonReadOptions {
  // Top-level keys whose arrays are streamed: each element, once complete, goes to `onElement`
  // with its JSON pointer and is then removed, so the document keeps an empty array there.
  std::vector<std::string> streamedArrays;
  std::function<void(const std::string& key, const std::string& pointer, nlohmann::json&& element)>
      onElement;
};

// Parses `input` (or `text`); throws InputError naming `file`.
nlohmann::json ReadJson(std::istream& input, const std::string& file,
                        const JsonReadOptions& options = {});
nlohmann::json ReadJson(std::string_view text, const std::string& file,
                        const JsonReadOptions& options = {});

// Reads the file at `path`, or standard input for "-", in blocks; `file` names it in errors.
// A folder is refused as such. `onProgress` (may be empty) hears the bytes read so far and the
// file's size (0 when it is not a regular file) after every block.
nlohmann::json ReadJsonFile(const std::string& path, const std::string& file,
                            const JsonReadOptions& options,
                            const std::function<void(uint64_t, uint64_t)>& onProgress = {});

}  // namespace footprint::tools
