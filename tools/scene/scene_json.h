// Scenes as JSON files: the format of docs/scene-format.md, read into the runtime's Scene and
// written back out. Reading checks the document (fields, types, numbers a float or a 32-bit
// integer holds) and then has the runtime check the scene (ValidScene), once; either refusal
// throws InputError naming the file, the JSON pointer of the first bad value and what was
// expected there.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::tools {

// Words for people that a file may carry and the runtime ignores: a description of the scene and
// a name per light and per box (either list may be shorter than the items, or empty).
struct SceneLabels {
  std::string description;
  std::vector<std::string> lights;
  std::vector<std::string> boxes;
};

// How error messages name a scene read from standard input.
inline constexpr const char* kStandardInputName = "(standard input)";

// Parses `text`; `file` only names the source in error messages. The names of the items and
// the description go to `labels` when it is not null.
runtime::ValidScene ParseScene(const std::string& text, const std::string& file,
                               SceneLabels* labels = nullptr);

// Reads and parses the file at `path`, or standard input for "-" (InputError also when it cannot
// be read). `onProgress` hears the bytes read so far and the file's size (0 if unknown);
// `onItem` sees the scene as read so far after each light or box, and may stop the reading by
// throwing.
runtime::ValidScene ReadSceneFile(const std::string& path, SceneLabels* labels = nullptr,
                                  const std::function<void(uint64_t, uint64_t)>& onProgress = {},
                                  const std::function<void(const runtime::Scene&)>& onItem = {});

// The scene as a document, keys in the documented order. Every float is written as the shortest
// decimal that reads back to the same float, so writing and reading again is exact.
nlohmann::ordered_json SceneToJson(const runtime::Scene& scene, const SceneLabels& labels = {});

// The document as text: the camera laid out over several lines, one line per light and per box.
std::string FormatScene(const runtime::Scene& scene, const SceneLabels& labels = {});

// A light kind as the file names it: "sphere", "cone", or the number of another kind.
std::string LightKindName(int32_t kind);

}  // namespace footprint::tools
