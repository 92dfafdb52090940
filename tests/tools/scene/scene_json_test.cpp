// The scene reader and writer, in process: the reference camera's mapping, every kind of bad
// value with the JSON pointer it is reported at, and exact round trips.
#include "tools/scene/scene_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "footprint/runtime.h"
#include "tools/scene/demo_scene.h"
#include "tools/scene/input_error.h"

namespace footprint::tools {
namespace {

// Binary mode keeps the line ends as stored, which the byte-for-byte comparison of the examples
// with FormatScene's text relies on. A file that cannot be opened gives an empty string, so the
// caller's comparison fails instead of this throwing.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path starts at FOOTPRINT_SOURCE_DIR, so the tests read the examples kept with the sources,
// not copies in a build folder.
std::string Example(const char* name) {
  return std::string(FOOTPRINT_SOURCE_DIR) + "/examples/" + name;
}

// Follows one example through both steps after reading: DeriveGridMapping for the grid, then
// BuildSceneJob for the values the job gets. A change in the order of the float operations that
// alters even the last bit shows up here.
TEST(SceneJson, SingleSphereGivesTheReferenceMappingBitForBit) {
  const runtime::Scene scene = ReadSceneFile(Example("single-sphere.json"));
  ASSERT_EQ(scene.lights.size(), 1u);
  const runtime::GridMapping g = runtime::DeriveGridMapping(scene.camera);
  EXPECT_EQ(g.columns, 16);
  EXPECT_EQ(g.rows, 9);
  // Comparing bit patterns is stricter than comparing floats: -0.0f equals 0.0f as a value but not
  // as bits, and no tolerance is allowed.
  auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  EXPECT_EQ(bits(g.gridScale.x), bits(16.0f));
  EXPECT_EQ(bits(g.gridScale.y), bits(9.0f));
  for (float v :
       {g.viewScaleOffset.x, g.viewScaleOffset.y, g.viewScaleOffset.z, g.viewScaleOffset.w}) {
    EXPECT_EQ(bits(v), bits(0.5f));
  }
  EXPECT_EQ(bits(g.viewBottom), bits(-1.0f));
  EXPECT_EQ(bits(g.viewTop), bits(1.0f));
  // One ninth has no exact binary form, so this also pins the rounding: the step must equal a
  // single-precision division of 1 by 9.
  EXPECT_EQ(bits(g.rowStep), bits(1.0f / 9.0f));

  const runtime::SceneJob job = runtime::BuildSceneJob(scene);
  EXPECT_EQ(bits(job.job.nearPlane), bits(0.1f));
  EXPECT_EQ(bits(job.job.farPlane), bits(100.0f));
  // Reads the matrix as 16 consecutive floats from its first column on, which needs the four
  // columns to lie in memory without gaps.
  const float* m = &job.job.worldToView[0].c0.x;
  // The diagonal of a 4 x 4 matrix sits at 0, 5, 10 and 15, the multiples of 5, so this expects
  // the identity. A negative zero off the diagonal would fail.
  for (int n = 0; n < 16; ++n) EXPECT_EQ(bits(m[n]), bits(n % 5 == 0 ? 1.0f : 0.0f)) << n;
  EXPECT_EQ(job.lights[0].kind, kLightSphere);
  EXPECT_EQ(bits(job.lights[0].position.z), bits(-10.0f));
  EXPECT_EQ(bits(job.lights[0].range), bits(2.0f));
}

// Checks only that reading does not throw. A new example has to be added to this list by hand to
// be covered.
TEST(SceneJson, EveryExampleReads) {
  for (const char* name : {"single-sphere.json", "cone.json", "box.json", "orthographic.json",
                           "demo.json", "demo-orthographic.json"}) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(ReadSceneFile(Example(name)));
  }
}

// A valid scene with one light and one box, changed by each case below.
nlohmann::json BaseScene() {
  // The cases depend on what is present here. The light is a cone so that forward and coneAngle
  // can be broken, and the camera is a perspective one so that fov applies and viewHeight does
  // not. The box has no rotation, so those cases add one.
  return nlohmann::json::parse(R"({
    "camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
               "screen": [144, 144], "tile": [9, 16],
               "views": [{"position": [0, 0, 0], "orientation": [0, 0, 0, 1]}]},
    "lights": [{"kind": "cone", "position": [0, 0, -10], "forward": [0, 0, -1], "range": 2,
                "coneAngle": 30}],
    "boxes": [{"center": [0, 0, -5], "halfSize": [1, 1, 1]}]
  })");
}

// The changed value and the reported one can differ. A bad component of halfSize is reported at
// the whole array, while a screen array that is too wide is reported at its element 0.
struct BadCase {
  const char* pointer;   // the value to change (JSON pointer)
  const char* value;     // its new value, as JSON; "DELETE" removes it
  const char* reported;  // the pointer the error must name
  const char* expected;  // words the message must contain
};

// Each case changes a single value of a fresh BaseScene, so an error can only come from that
// change and the cases may stand in any order.
TEST(SceneJson, BadValuesNameTheirPointer) {
  const BadCase cases[] = {
      {"/lights/0/range", "-1", "/lights/0/range", "must be between 0 and 1e9"},
      {"/lights/0/range", "\"2\"", "/lights/0/range", "expected a number, got string"},
      {"/lights/0/range", "null", "/lights/0/range", "expected a number, got null"},
      {"/lights/0/range", "1e39", "/lights/0/range", "single precision"},
      {"/lights/0/range", "DELETE", "/lights/0/range", "missing field"},
      {"/lights/0/rnage", "2", "/lights/0/rnage", "unknown field"},
      {"/lights/0/kind", "\"spot\"", "/lights/0/kind", "\"sphere\", \"cone\""},
      {"/lights/0/kind", "1.5", "/lights/0/kind", "32-bit integer"},
      {"/lights/0/position", "[1, 2]", "/lights/0/position", "array of 3 numbers"},
      {"/lights/0/position/1", "true", "/lights/0/position/1", "expected a number"},
      {"/lights/0/forward", "[0, 0, 0]", "/lights/0/forward", "non-zero length"},
      {"/lights/0/forward", "DELETE", "/lights/0/forward", "missing field"},
      {"/lights/0/coneAngle", "400", "/lights/0/coneAngle", "between 0 and 360"},
      {"/lights/0", "7", "/lights/0", "expected an object"},
      {"/lights", "{}", "/lights", "expected an array"},
      {"/boxes/0/halfSize/2", "-0.5", "/boxes/0/halfSize", "every component between 0 and 1e9"},
      {"/boxes/0/rotation", "[0, 0, 0, 0]", "/boxes/0/rotation", "non-zero length"},
      {"/boxes/0/rotation", "[1, 2, 3]", "/boxes/0/rotation", "quaternion"},
      {"/camera/tile/0", "0", "/camera/tile/0", "at least 1"},
      {"/camera/tile/1", "2.5", "/camera/tile/1", "32-bit integer"},
      {"/camera/screen", "[400000, 144]", "/camera/screen/0", "at most 32767"},
      {"/camera/screen/1", "600000", "/camera/screen/1", "at most 32767"},
      {"/camera/fov", "180", "/camera/fov", "strictly between 0 and 180"},
      {"/camera/fov", "\"wide\"", "/camera/fov", "expected a number"},
      {"/camera/near", "0", "/camera/near", "at least 0.001"},
      {"/camera/near", "1e-20", "/camera/near", "at least 0.001"},
      {"/camera/far", "0.05", "/camera/far", "greater than camera.nearPlane"},
      {"/camera/projection", "\"fisheye\"", "/camera/projection", "\"perspective\""},
      {"/camera/viewHeight", "2", "/camera/viewHeight", "only for an orthographic camera"},
      {"/camera/views", "[]", "/camera/views", "one or two views"},
      {"/camera/views/0/orientation", "[0, 0, 0, 0]", "/camera/views/0/orientation", "non-zero"},
      {"/camera/views/0/position", "DELETE", "/camera/views/0", "\"worldToView\""},
      {"/camera", "DELETE", "/camera", "missing field"},
      // The runtime's bounds of guaranteed coverage, at the pointer of the field they name.
      {"/lights/0/range", "1e11", "/lights/0/range", "lights[0].range must be between 0 and 1e9"},
      {"/lights/0/position/2", "-5e9", "/lights/0/position",
       "lights[0].position must have every component"},
      {"/boxes/0/halfSize/0", "2e9", "/boxes/0/halfSize",
       "boxes[0].halfSize must have every component"},
      {"/camera/views/0/position/1", "2e9", "/camera/views/0/position",
       "must have every component within +-1e9"},
      {"/boxes/0/rotation", "[1,0,0,0, 0,1,0,0, 0,0,0,0, 0,0,0,1]", "/boxes/0/rotation",
       "non-zero length that span space"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.pointer) + " = " + c.value);
    nlohmann::json doc = BaseScene();
    const nlohmann::json::json_pointer at(c.pointer);
    if (std::string(c.value) == "DELETE") {
      // A value cannot remove itself, so the erase goes through its parent: /lights/0/range
      // becomes the key "range" erased from /lights/0. The key is a string, so DELETE works on
      // fields of objects, not on array elements.
      doc[at.parent_pointer()].erase(at.back());
    } else {
      // Indexing by pointer adds a field that is not there yet, which is how the misspelt rnage,
      // the viewHeight and the box rotation get in. The value is parsed as JSON, so "\"2\"" gives
      // a string and "2" a number.
      doc[at] = nlohmann::json::parse(c.value);
    }
    try {
      // The document goes through text again because ParseScene takes text. A value such as 1e39
      // survives that as a double and is refused only when it has to fit a float.
      ParseScene(doc.dump(), "scene.json");
      // Reached only when no exception was thrown. It records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.file(), "scene.json");
      EXPECT_EQ(e.pointer(), c.reported);
      // Only a part of the message is compared, so the wording around it may change freely.
      EXPECT_NE(e.problem().find(c.expected), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("scene.json: at " + std::string(c.reported)),
                std::string::npos)
          << e.what();
    }
  }
}

// Covers the failures that come before any field is looked at, where there is no value to point
// to: text that ends inside an array, and a path that does not exist.
TEST(SceneJson, NotJsonAndUnreadableFiles) {
  try {
    ParseScene("{\"camera\": [1, 2,", "broken.json");
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(e.problem().find("not valid JSON"), std::string::npos) << e.what();
    EXPECT_NE(e.problem().find("line 1"), std::string::npos) << e.what();
  }
  try {
    ReadSceneFile("/nonexistent/scene.json");
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_EQ(e.file(), "/nonexistent/scene.json");
    EXPECT_NE(e.problem().find("cannot open"), std::string::npos);
  }
}

// The bound on near depends on the projection: the cases above refuse 0 for a perspective camera,
// while -5 must pass here. The base scene is turned orthographic by replacing fov with viewHeight.
TEST(SceneJson, AnOrthographicCameraMayHaveANegativeNearPlane) {
  nlohmann::json doc = BaseScene();
  doc["camera"].erase("fov");
  doc["camera"]["projection"] = "orthographic";
  doc["camera"]["viewHeight"] = 2;
  doc["camera"]["near"] = -5;
  EXPECT_EQ(ParseScene(doc.dump(), "o.json").scene().camera.nearPlane, -5.0f);
}

// Equal texts alone would not prove exactness: a writer that dropped digits would print the
// rounded value the same way the second time. The bits of the range and of one coordinate are
// therefore compared with the original scene too.
TEST(SceneJson, WritingAndReadingBackIsExact) {
  for (const auto& [camera, example] :
       {std::pair{DemoCamera::StereoPair, "demo.json"},
        std::pair{DemoCamera::PlanView, "demo-orthographic.json"}}) {
    SCOPED_TRACE(example);
    // MakeDemoScene fills the labels, and both FormatScene calls get the same ones, so a
    // difference in the texts can only come from the scene.
    SceneLabels labels;
    const runtime::Scene demo = MakeDemoScene(camera, &labels);
    const std::string text = FormatScene(demo, labels);
    const runtime::Scene again = ParseScene(text, "demo");
    EXPECT_EQ(FormatScene(again, labels), text);
    // Has to stop the test on a mismatch, since the loop indexes both lists by the demo's count.
    ASSERT_EQ(again.lights.size(), demo.lights.size());
    for (size_t n = 0; n < demo.lights.size(); ++n) {
      EXPECT_EQ(std::bit_cast<uint32_t>(again.lights[n].range),
                std::bit_cast<uint32_t>(demo.lights[n].range));
      EXPECT_EQ(std::bit_cast<uint32_t>(again.lights[n].position.z),
                std::bit_cast<uint32_t>(demo.lights[n].position.z));
    }
    // The shipped example is the demo scene as the command writes it.
    EXPECT_EQ(ReadText(Example(example)), text)
        << "regenerate with: footprint demo"
        << (camera == DemoCamera::PlanView ? " --orthographic" : "") << " --write-scene examples/"
        << example;
  }
}

TEST(SceneJson, TheDemoIsTheSceneTheReadmeDescribes) {
  const runtime::Scene demo = MakeDemoScene();
  const runtime::GridMapping g = runtime::DeriveGridMapping(demo.camera);
  EXPECT_EQ(g.columns, 240);
  EXPECT_EQ(g.rows, 135);
  // Stops the test unless there are two views, because both are indexed next.
  ASSERT_EQ(demo.camera.views.size(), 2u);
  const float3 a = demo.camera.views[0].position, b = demo.camera.views[1].position;
  // Subtracting two rounded floats need not give exactly 0.064f, so this comparison allows a few
  // units in the last place.
  EXPECT_FLOAT_EQ(b.x - a.x, 0.064f);
  // Lower bounds, so lights and boxes can be added to the demo without touching this test.
  EXPECT_GE(demo.lights.size(), 200u);
  EXPECT_GE(demo.boxes.size(), 24u);
  EXPECT_EQ(runtime::ValidateScene(demo), "");
}

}  // namespace
}  // namespace footprint::tools
