/*
 * Turns a scene document in JSON into a checked runtime scene, and a scene back into JSON text. On
 * the way in, the parser hands each light and box to a callback that appends it to the scene and
 * its name to the labels; the remaining document then supplies the description and camera, and the
 * runtime's validation comes last. Reader does the field checks and carries the JSON pointer that
 * each error reports. On the way out, the scene becomes an ordered document whose layout is
 * written by hand, one item a line. Both directions must agree on field names, on which fields
 * exclude each other and on the order of matrix elements.
 */
#include "tools/scene/scene_json.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>

#include "tools/scene/input_error.h"
#include "tools/scene/json_reader.h"

namespace footprint::tools {

using nlohmann::json;
using nlohmann::ordered_json;
using runtime::Box;
using runtime::Camera;
using runtime::Light;
using runtime::Projection;
using runtime::Scene;
using runtime::View;

namespace {

// The JSON pointer of the field that a runtime message names first ("lights[2].range must ..."
// gives "/lights/2/range"), in the file's own names; "/" when the message names no field.
std::string FieldPointer(const std::string& problem) {
  // The message has to start with the field path and a space after it; without a space the whole
  // message is taken as the path.
  const std::string field = problem.substr(0, problem.find(' '));
  // rfind with position 0 can match only at the start, so this is a prefix test. Any other first
  // word, such as an ordinary English one, would otherwise become a pointer to a field that does
  // not exist.
  if (field.rfind("camera.", 0) != 0 && field.rfind("lights[", 0) != 0 &&
      field.rfind("boxes[", 0) != 0) {
    return "/";
  }
  // The scene's fields whose names in the file differ.
  static const std::pair<const char*, const char*> kRenamed[] = {
      {"screenWidth", "screen/0"},   {"screenHeight", "screen/1"},
      {"tileWidth", "tile/0"},       {"tileHeight", "tile/1"},
      {"nearPlane", "near"},         {"farPlane", "far"},
      {"verticalFovDegrees", "fov"}, {"coneAngleDegrees", "coneAngle"},
      {"quaternion", "rotation"},    {"matrix", "rotation"}};
  std::string pointer;
  std::string token;
  // Ends one path step. The renaming compares whole tokens, and a new name may hold a slash and so
  // add two levels: "camera.tileHeight" becomes "/camera/tile/1".
  auto flush = [&] {
    for (const auto& [from, to] : kRenamed) {
      if (token == from) token = to;
    }
    // Two separators in a row, as the "]." in "lights[2].range", leave an empty token between
    // them; writing it would give "/lights/2//range".
    if (!token.empty()) pointer += "/" + token;
    token.clear();
  };
  for (const char ch : field) {
    if (ch == '.' || ch == '[' || ch == ']') {
      flush();
    } else {
      token += ch;
    }
  }
  // The last name has no separator after it, so it is still waiting in the token here.
  flush();
  return pointer;
}

// Walks the document, keeping the JSON pointer of the value at hand for error messages. It
// checks what the document itself can get wrong (fields missing or unknown, values of the
// wrong type, numbers that a float or a 32-bit integer cannot hold); the rules of a scene are
// the runtime's (ValidScene), reported at the pointer of the field they name.
class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  // Throws on every path, which is why callers may dereference a pointer right after checking it
  // and why Int needs no return at its end. The empty pointer of the root is shown as "/".
  [[noreturn]] void Fail(const std::string& pointer, const std::string& problem) const {
    throw InputError(file_, pointer.empty() ? "/" : pointer, problem);
  }

  // The item readers call this before OnlyKeys, which asks iterators for their keys; nlohmann's
  // iterators throw a library error without file or pointer when they run over an array.
  const json& Object(const json& value, const std::string& at) const {
    if (!value.is_object()) Fail(at, "expected an object, got " + Describe(value));
    return value;
  }

  // Rejects keys outside `known`, so that a misspelt optional field is not silently ignored.
  void OnlyKeys(const json& object, const std::string& at,
                std::initializer_list<const char*> known) const {
    // Names the first unknown key in the pointer: "rnage" in the fourth light is reported at
    // "/lights/3/rnage". The list of known names is completed before the verdict so that the
    // message can show all of them.
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool found = false;
      std::string list;
      for (const char* k : known) {
        found = found || it.key() == k;
        list += list.empty() ? "" : ", ";
        list += k;
      }
      if (!found)
        Fail(at + "/" + PointerToken(it.key()), "unknown field; expected one of: " + list);
    }
  }

  // A "name" or "description": words for people, which must at least be a string.
  std::string Text(const json& object, const std::string& at, const char* key) const {
    const json* v = Find(object, key);
    // A missing text and an empty one give the same result, so later code cannot tell them apart.
    if (v == nullptr) return {};
    if (!v->is_string()) Fail(at + "/" + key, "expected a string, got " + Describe(*v));
    return v->get<std::string>();
  }

  // Gives null for a missing field, but a pointer for one that is present with the JSON value
  // null; that one then fails the type check of whoever reads it. The pointer refers into the
  // document and lives no longer than it.
  const json* Find(const json& object, const char* key) const {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }

  // The pointer in the error names the field that should have been there, not just the object
  // around it.
  const json& Require(const json& object, const std::string& at, const char* key) const {
    const json* v = Find(object, key);
    if (v == nullptr) Fail(at + "/" + key, "missing field");
    return *v;
  }

  // A JSON number that a float holds as a finite value.
  float Float(const json& value, const std::string& at) const {
    if (!value.is_number()) Fail(at, "expected a number, got " + Describe(value));
    // Both widths are tested because a number can be finite as a double and still too large for a
    // float: 1e39 narrows to infinity. Ordinary rounding is accepted, so 0.1 becomes the nearest
    // float.
    const double d = value.get<double>();
    const float f = static_cast<float>(d);
    if (!std::isfinite(d) || !std::isfinite(f)) {
      Fail(at, "expected a finite number within single precision, got " + value.dump());
    }
    return f;
  }

  // Also takes a number written with a fraction or exponent when its value is whole: 8.0 and 1e3
  // pass, 8.5 does not.
  int32_t Int(const json& value, const std::string& at) const {
    if (value.is_number_integer() || value.is_number_unsigned()) {
      // Tested before the conversion to int64_t, which wraps values above its range:
      // 18446744073709551615 would turn into -1 and pass the check below.
      if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t{INT32_MAX}) {
        Fail(at, "expected a 32-bit integer, got " + value.dump());
      }
      const int64_t v = value.get<int64_t>();
      if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
    } else if (value.is_number_float()) {
      const double d = value.get<double>();
      // The range comes before the cast in this chain because casting a double outside the range
      // of int32_t is undefined behaviour.
      if (d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX) return static_cast<int32_t>(d);
    }
    Fail(at, "expected a 32-bit integer, got " + Describe(value));
  }

  // Checks only the shape. The callers read each element through Float, so a wrong element is
  // reported at its own index, such as "/lights/0/position/2".
  void Array(const json& value, const std::string& at, size_t size) const {
    if (!value.is_array() || value.size() != size) {
      Fail(at, "expected an array of " + std::to_string(size) + " numbers, got " + Describe(value));
    }
  }

  float3 Float3(const json& value, const std::string& at) const {
    Array(value, at, 3);
    return {Float(value[0], at + "/0"), Float(value[1], at + "/1"), Float(value[2], at + "/2")};
  }

  float4 Float4(const json& value, const std::string& at) const {
    Array(value, at, 4);
    return {Float(value[0], at + "/0"), Float(value[1], at + "/1"), Float(value[2], at + "/2"),
            Float(value[3], at + "/3")};
  }

  // Four numbers at a time form one column, the same order in which Json writes c0 to c3; changing
  // one side alone would transpose matrices on a round trip.
  float4x4 Matrix(const json& value, const std::string& at) const {
    Array(value, at, 16);
    float e[16];
    for (size_t n = 0; n < 16; ++n) e[n] = Float(value[n], at + "/" + std::to_string(n));
    return {{e[0], e[1], e[2], e[3]},
            {e[4], e[5], e[6], e[7]},
            {e[8], e[9], e[10], e[11]},
            {e[12], e[13], e[14], e[15]}};
  }

  View ReadView(const json& value, const std::string& at) const {
    Object(value, at);
    OnlyKeys(value, at, {"worldToView", "position", "orientation"});
    if (const json* m = Find(value, "worldToView")) {
      // Two descriptions of one view could contradict each other, so neither is given precedence.
      if (Find(value, "position") || Find(value, "orientation")) {
        Fail(at, "expected either \"worldToView\" or \"position\" with \"orientation\", not both");
      }
      return View::FromMatrix(Matrix(*m, at + "/worldToView"));
    }
    // Catches an empty view and one with only an orientation. It must stay ahead of the indexing
    // below, since operator[] on a const document requires the key to exist.
    if (!Find(value, "position")) {
      Fail(at, "expected a \"worldToView\" matrix or a \"position\" (with \"orientation\")");
    }
    const float3 position = Float3(value["position"], at + "/position");
    // The identity rotation in x, y, z, w order, used when only a position is given.
    float4 orientation{0, 0, 0, 1};
    if (const json* q = Find(value, "orientation")) orientation = Float4(*q, at + "/orientation");
    return View::FromPose(position, orientation);
  }

  // Fields are read in a fixed order and the first bad one throws, so a document with several
  // mistakes reports one at a time.
  Camera ReadCamera(const json& value, const std::string& at) const {
    Object(value, at);
    OnlyKeys(value, at,
             {"projection", "fov", "viewHeight", "near", "far", "screen", "tile", "views"});
    Camera c;
    const json& projection = Require(value, at, "projection");
    // Comparing a JSON value of another type with a string is simply false, so a number or null
    // here ends in the error below instead of a library exception.
    if (projection == "perspective") {
      c.projection = Projection::Perspective;
    } else if (projection == "orthographic") {
      c.projection = Projection::Orthographic;
    } else {
      Fail(at + "/projection",
           "expected \"perspective\" or \"orthographic\", got " + Describe(projection));
    }
    const bool perspective = c.projection == Projection::Perspective;
    if (perspective) {
      // The field of the other projection is refused rather than ignored, because OnlyKeys accepts
      // both names and would let a mistaken one through.
      if (Find(value, "viewHeight")) Fail(at + "/viewHeight", "only for an orthographic camera");
      c.verticalFovDegrees = Float(Require(value, at, "fov"), at + "/fov");
    } else {
      if (Find(value, "fov")) Fail(at + "/fov", "only for a perspective camera");
      c.viewHeight = Float(Require(value, at, "viewHeight"), at + "/viewHeight");
    }
    c.nearPlane = Float(Require(value, at, "near"), at + "/near");
    c.farPlane = Float(Require(value, at, "far"), at + "/far");

    for (const char* key : {"screen", "tile"}) {
      const std::string where = at + "/" + key;
      const json& pair = Require(value, at, key);
      if (!pair.is_array() || pair.size() != 2) {
        Fail(where, "expected [width, height] in pixels, got " + Describe(pair));
      }
      const int32_t w = Int(pair[0], where + "/0");
      const int32_t h = Int(pair[1], where + "/1");
      // The first letter is enough to tell "screen" from "tile"; another key added to this loop
      // would need a different test.
      if (key[0] == 's') {
        c.screenWidth = w;
        c.screenHeight = h;
      } else {
        c.tileWidth = w;
        c.tileHeight = h;
      }
    }
    const json& views = Require(value, at, "views");
    if (!views.is_array())
      Fail(at + "/views", "expected an array of views, got " + Describe(views));
    // An empty list passes this loop and leaves the camera without views.
    for (size_t n = 0; n < views.size(); ++n) {
      c.views.push_back(ReadView(views[n], at + "/views/" + std::to_string(n)));
    }
    return c;
  }

  Light ReadLight(const json& value, const std::string& at, std::string* name) const {
    Object(value, at);
    OnlyKeys(value, at, {"name", "kind", "position", "forward", "range", "coneAngle"});
    *name = Text(value, at, "name");
    Light light;
    const json& kind = Require(value, at, "kind");
    if (kind == "sphere") {
      light.kind = kLightSphere;
    } else if (kind == "cone") {
      light.kind = kLightCone;
    } else if (kind.is_number()) {
      // Any 32-bit integer is kept as it is, even one that is neither the sphere nor the cone
      // constant. Writing the cone's own number has the same effect as "cone", including the
      // fields required below.
      light.kind = Int(kind, at + "/kind");
    } else {
      Fail(at + "/kind", "expected \"sphere\", \"cone\" or an integer kind, got " + Describe(kind));
    }
    light.position = Float3(Require(value, at, "position"), at + "/position");
    light.range = Float(Require(value, at, "range"), at + "/range");
    // A cone needs both; a sphere may carry them and ignores them.
    const bool cone = light.kind == kLightCone;
    // For a cone a missing field throws inside Require; for other kinds Find gives null and the
    // value Light starts with stays. A field that is present is type-checked whatever the kind.
    if (const json* f = cone ? &Require(value, at, "forward") : Find(value, "forward")) {
      light.forward = Float3(*f, at + "/forward");
    }
    if (const json* a = cone ? &Require(value, at, "coneAngle") : Find(value, "coneAngle")) {
      light.coneAngleDegrees = Float(*a, at + "/coneAngle");
    }
    return light;
  }

  Box ReadBox(const json& value, const std::string& at, std::string* name) const {
    Object(value, at);
    OnlyKeys(value, at, {"name", "center", "halfSize", "rotation"});
    *name = Text(value, at, "name");
    Box box;
    box.center = Float3(Require(value, at, "center"), at + "/center");
    box.halfSize = Float3(Require(value, at, "halfSize"), at + "/halfSize");
    if (const json* r = Find(value, "rotation")) {
      const std::string where = at + "/rotation";
      // The length alone tells the two forms apart, 4 for a quaternion and 16 for a matrix.
      // Without the field the box keeps the rotation kind it was constructed with.
      if (r->is_array() && r->size() == 4) {
        box.rotationKind = Box::Rotation::Quaternion;
        box.quaternion = Float4(*r, where);
      } else if (r->is_array() && r->size() == 16) {
        box.rotationKind = Box::Rotation::Matrix;
        box.matrix = Matrix(*r, where);
      } else {
        Fail(where,
             "expected a quaternion [x, y, z, w] or a column-major 4 x 4 matrix of 16 "
             "numbers, got " +
                 Describe(*r));
      }
    }
    return box;
  }

  // One element of "lights" or "boxes", read as soon as the parser has it.
  void ReadItem(const std::string& list, const std::string& at, const json& value, Scene& scene,
                SceneLabels& labels) const {
    std::string name;
    // Any list name other than "lights" is taken as boxes, which holds because the callers pass
    // just these two.
    if (list == "lights") {
      // The item is read completely before anything is appended, and its name follows at once,
      // even when empty. So labels.lights[n] belongs to scene.lights[n] although most names may be
      // missing.
      scene.lights.push_back(ReadLight(value, at, &name));
      labels.lights.push_back(std::move(name));
    } else {
      scene.boxes.push_back(ReadBox(value, at, &name));
      labels.boxes.push_back(std::move(name));
    }
  }

  // The document with its light and box lists already read into `scene` (they are empty
  // arrays here when they were arrays at all).
  void ReadScene(const json& document, Scene& scene, SceneLabels& labels) const {
    Object(document, "");
    OnlyKeys(document, "", {"description", "camera", "lights", "boxes"});
    labels.description = Text(document, "", "description");
    scene.camera = ReadCamera(Require(document, "", "camera"), "/camera");
    for (const char* key : {"lights", "boxes"}) {
      const json* list = Find(document, key);
      // Either list may be absent; the check after the loop decides whether enough is left.
      if (list == nullptr) continue;
      const std::string at = std::string("/") + key;
      // Only arrays are streamed, so something like "lights": 5 stays in the document and is
      // refused here.
      if (!list->is_array()) Fail(at, "expected an array, got " + Describe(*list));
      for (size_t n = 0; n < list->size(); ++n) {
        ReadItem(key, at + "/" + std::to_string(n), (*list)[n], scene, labels);
      }
    }
    // Counts what has been collected in the scene, not the lists in the document, which streaming
    // has emptied by now.
    if (scene.lights.empty() && scene.boxes.empty()) {
      Fail("", "expected at least one light or box");
    }
  }

  // The scene checked by the runtime, its refusal reported at the field it names.
  runtime::ValidScene Check(Scene scene) const {
    // The runtime's message serves twice, as the text and as the source of the pointer: one that
    // starts with "boxes[4].quaternion" is reported at "/boxes/4/rotation". Exceptions of other
    // types pass through unchanged.
    try {
      return runtime::ValidScene(std::move(scene));
    } catch (const std::invalid_argument& e) {
      Fail(FieldPointer(e.what()), e.what());
    }
  }

 private:
  std::string file_;
};

// The shortest decimal that reads back as the same float.
double Shortest(float v) {
  // A float widened directly would print with its rounding error, 0.1f as 0.10000000149011612. Its
  // shortest decimal, "0.1", parsed as a double prints as 0.1 again. to_chars writes no
  // terminating zero, so the string is bounded by result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::strtod(std::string(text, result.ptr).c_str(), nullptr);
}

// nlohmann turns a braced list of plain numbers into a JSON array, the form Float3 reads back.
ordered_json Json(float3 v) {
  return {Shortest(v.x), Shortest(v.y), Shortest(v.z)};
}
ordered_json Json(float4 v) {
  return {Shortest(v.x), Shortest(v.y), Shortest(v.z), Shortest(v.w)};
}
ordered_json Json(const float4x4& m) {
  ordered_json a = ordered_json::array();
  for (const float4& c : {m.c0, m.c1, m.c2, m.c3}) {
    for (float e : {c.x, c.y, c.z, c.w}) a.push_back(Shortest(e));
  }
  return a;
}

}  // namespace

// For a kind without a name this gives its decimal digits, which suits display; LightJson does not
// use it for those kinds.
std::string LightKindName(int32_t kind) {
  if (kind == kLightSphere) return "sphere";
  if (kind == kLightCone) return "cone";
  return std::to_string(kind);
}

namespace {

// Reads a scene from a document source; `parse` runs the JSON reader with the options given.
template <typename ParseFn>
runtime::ValidScene ReadSceneWith(const std::string& file, SceneLabels* labels, ParseFn parse,
                                  const std::function<void(const Scene&)>& onItem = {}) {
  // The reader, the scene and the names are captured by reference in the callback below, so they
  // have to outlive the parse.
  const Reader reader(file);
  Scene scene;
  SceneLabels ownLabels;
  SceneLabels& names = labels != nullptr ? *labels : ownLabels;
  // Emptied first, since items are appended by position: entries left from an earlier read would
  // shift every name. If reading fails, the caller's labels may be left partly filled.
  names = {};
  // Lights and boxes are read one by one as the parser completes them, so that a large scene is
  // never held as a whole document.
  JsonReadOptions options;
  options.streamedArrays = {"lights", "boxes"};
  options.onElement = [&](const std::string& key, const std::string& pointer, json&& element) {
    // A bad item throws from here through the parser, which ends the read at once. The pointer
    // comes from the parser, for example "/lights/3".
    reader.ReadItem(key, pointer, element, scene, names);
    // Called after each light or box with the scene so far. The camera is not filled in yet, even
    // if it comes first in the file, because ReadScene runs after the parse.
    if (onItem) onItem(scene);
  };
  const json document = parse(options);
  // Has to follow the parse, which fills the lists that this step counts, and precede the runtime
  // check, which needs the camera.
  reader.ReadScene(document, scene, names);
  return reader.Check(std::move(scene));
}

}  // namespace

// Errors carry the name given in `file`; no file is opened.
runtime::ValidScene ParseScene(const std::string& text, const std::string& file,
                               SceneLabels* labels) {
  return ReadSceneWith(file, labels, [&](const JsonReadOptions& options) {
    return ReadJson(std::string_view(text), file, options);
  });
}

runtime::ValidScene ReadSceneFile(const std::string& path, SceneLabels* labels,
                                  const std::function<void(uint64_t, uint64_t)>& onProgress,
                                  const std::function<void(const Scene&)>& onItem) {
  // Only the name shown in errors changes for standard input. ReadJsonFile still gets "-" as the
  // path, which is how it knows to read from there.
  const std::string file = path == "-" ? std::string(kStandardInputName) : path;
  return ReadSceneWith(
      file, labels,
      [&](const JsonReadOptions& options) { return ReadJsonFile(path, file, options, onProgress); },
      onItem);
}

namespace {

// The label of item n of a list, "" when it has none.
std::string LabelOf(const std::vector<std::string>& labels, size_t n) {
  // The labels may be shorter than the list, or empty altogether for a scene made without names.
  return n < labels.size() ? labels[n] : std::string();
}

// Writes only the angle or the height, whichever fits the projection, since ReadCamera refuses a
// camera that has the other one.
ordered_json CameraJson(const Camera& c) {
  ordered_json camera;
  const bool perspective = c.projection == Projection::Perspective;
  camera["projection"] = perspective ? "perspective" : "orthographic";
  if (perspective) {
    camera["fov"] = Shortest(c.verticalFovDegrees);
  } else {
    camera["viewHeight"] = Shortest(c.viewHeight);
  }
  camera["near"] = Shortest(c.nearPlane);
  camera["far"] = Shortest(c.farPlane);
  camera["screen"] = {c.screenWidth, c.screenHeight};
  camera["tile"] = {c.tileWidth, c.tileHeight};
  camera["views"] = ordered_json::array();
  for (const View& v : c.views) {
    ordered_json view;
    // Exactly one form is written, because ReadView rejects a view with both.
    if (v.fromPose) {
      view["position"] = Json(v.position);
      view["orientation"] = Json(v.orientation);
    } else {
      view["worldToView"] = Json(v.worldToView);
    }
    camera["views"].push_back(view);
  }
  return camera;
}

ordered_json LightJson(const Light& l, const std::string& name) {
  ordered_json light;
  if (!name.empty()) light["name"] = name;
  // A kind without a name is written as a number: ReadLight accepts the integer 7 but refuses the
  // string "7".
  if (l.kind == kLightSphere || l.kind == kLightCone) {
    light["kind"] = LightKindName(l.kind);
  } else {
    light["kind"] = l.kind;
  }
  light["position"] = Json(l.position);
  light["range"] = Shortest(l.range);
  // A sphere with the defaults of the cone fields leaves them out.
  const bool plainSphere = l.kind == kLightSphere && l.coneAngleDegrees == 0 && l.forward.x == 0 &&
                           l.forward.y == 0 && l.forward.z == -1;
  if (!plainSphere) {
    light["forward"] = Json(l.forward);
    light["coneAngle"] = Shortest(l.coneAngleDegrees);
  }
  return light;
}

ordered_json BoxJson(const Box& b, const std::string& name) {
  ordered_json box;
  if (!name.empty()) box["name"] = name;
  box["center"] = Json(b.center);
  box["halfSize"] = Json(b.halfSize);
  // When the kind is neither of these, no rotation is written, and ReadBox accepts the box without
  // one.
  if (b.rotationKind == Box::Rotation::Quaternion) box["rotation"] = Json(b.quaternion);
  if (b.rotationKind == Box::Rotation::Matrix) box["rotation"] = Json(b.matrix);
  return box;
}

// The elements of `array`, one line each at `indent`, between brackets; "[]" when it is empty.
void AppendLines(const ordered_json& array, const std::string& indent, std::string& out) {
  if (array.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (size_t n = 0; n < array.size(); ++n) {
    // The comma goes after each element but the last, as JSON allows no trailing one. dump without
    // an indent keeps the element on one line.
    out += indent + "  " + array[n].dump() + (n + 1 < array.size() ? ",\n" : "\n");
  }
  out += indent + "]";
}

// The members of `object` one line each, indented by `indent` and two more spaces, between
// braces: the camera's fields one a line too, each light, box and view on a line of its own,
// anything else on the line of its key.
void AppendObject(const ordered_json& object, const std::string& indent, std::string& out) {
  out += "{\n";
  for (auto it = object.begin(); it != object.end(); ++it) {
    // The separator is written before each member except the first, so nothing has to be removed
    // at the end.
    out += it == object.begin() ? "" : ",\n";
    out += indent + "  " + json(it.key()).dump() + ": ";
    if (it.key() == "camera") {
      // Each level adds two spaces: the scene's members start at 2, the camera's at 4 and the
      // views in it at 6.
      AppendObject(*it, indent + "  ", out);
    } else if (it.key() == "lights" || it.key() == "boxes" || it.key() == "views") {
      AppendLines(*it, indent + "  ", out);
    } else {
      out += it->dump();
    }
  }
  out += "\n" + indent + "}";
}

}  // namespace

// ordered_json keeps the order of insertion, so the order of these statements is the order in the
// file. Both lists are written even when empty.
ordered_json SceneToJson(const Scene& scene, const SceneLabels& labels) {
  ordered_json doc;
  if (!labels.description.empty()) doc["description"] = labels.description;
  doc["camera"] = CameraJson(scene.camera);
  doc["lights"] = ordered_json::array();
  for (size_t n = 0; n < scene.lights.size(); ++n) {
    doc["lights"].push_back(LightJson(scene.lights[n], LabelOf(labels.lights, n)));
  }
  doc["boxes"] = ordered_json::array();
  for (size_t n = 0; n < scene.boxes.size(); ++n) {
    doc["boxes"].push_back(BoxJson(scene.boxes[n], LabelOf(labels.boxes, n)));
  }
  return doc;
}

// The result can be read back by ParseScene unless the scene has neither lights nor boxes, which
// ReadScene refuses. Names and description must be valid UTF-8, since dump throws on anything
// else.
std::string FormatScene(const Scene& scene, const SceneLabels& labels) {
  std::string out;
  AppendObject(SceneToJson(scene, labels), "", out);
  return out + "\n";
}

}  // namespace footprint::tools
