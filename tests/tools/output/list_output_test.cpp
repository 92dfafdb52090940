// The lists file: its document against the runtime's lists, and the command's --lists and
// --clusters end to end.
#include "tools/output/list_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/command_folder.h"
#include "tools/picture/canvas.h"
#include "tools/picture/slice_picture.h"
#include "tools/scene/demo_scene.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {
namespace {

using nlohmann::json;

// The document checked field by field, in order, against the lists it was written from.
void ExpectDocumentOf(const json& doc, const runtime::ClusterResult& c) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  // nlohmann::json sorts keys; the order written is checked on the text itself.
  EXPECT_EQ(keys, (std::vector<std::string>{"columns", "lists", "rows", "slices", "views"}));
  EXPECT_EQ(doc["columns"], c.columns);
  EXPECT_EQ(doc["rows"], c.rows);
  EXPECT_EQ(doc["views"], c.viewCount);
  EXPECT_EQ(doc["slices"], c.slices());
  ASSERT_EQ(doc["lists"].size(), static_cast<size_t>(c.viewCount * c.slices()));
  size_t n = 0;
  for (int32_t v = 0; v < c.viewCount; ++v) {
    for (int32_t s = 0; s < c.slices(); ++s, ++n) {
      SCOPED_TRACE("view " + std::to_string(v) + ", slice " + std::to_string(s));
      const json& list = doc["lists"][n];
      EXPECT_EQ(list.size(), 6u);
      EXPECT_EQ(list["view"], v);
      EXPECT_EQ(list["slice"], s);
      EXPECT_EQ(list["near"].get<float>(), c.boundaries[static_cast<size_t>(s)]);
      EXPECT_EQ(list["far"].get<float>(), c.boundaries[static_cast<size_t>(s) + 1]);
      EXPECT_EQ(list["offsets"].get<std::vector<uint32_t>>(), c.Lists(v, s).offsets);
      EXPECT_EQ(list["items"].get<std::vector<uint32_t>>(), c.Lists(v, s).items);
    }
  }
}

TEST(ListsFile, HoldsEveryListInOrder) {
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 2});
  const runtime::Scene scene = MakeDemoScene(DemoCamera::StereoPair, nullptr);
  const runtime::ClusterResult c = runtime::RunClusters(rt, scene, {.slices = 3});
  ASSERT_TRUE(c.ok()) << c.report.message;
  const std::string text = FormatListsJson(c);
  EXPECT_EQ(
      text.rfind("{\n  \"columns\": 240,\n  \"rows\": 135,\n  \"views\": 2,\n  \"slices\": 3,\n"
                 "  \"lists\": [\n    {\"view\": 0, \"slice\": 0, \"near\": ",
                 0),
      0u)
      << text.substr(0, 200);
  ExpectDocumentOf(json::parse(text), c);
}

// The document goes out in pieces of about 64 KiB, whose joining is the whole document.
TEST(ListsFile, WrittenInPiecesOfBoundedSize) {
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 2});
  const runtime::ClusterResult c =
      runtime::RunClusters(rt, MakeDemoScene(DemoCamera::StereoPair, nullptr), {.slices = 4});
  ASSERT_TRUE(c.ok()) << c.report.message;
  std::string joined;
  size_t pieces = 0;
  WriteListsJson(c, [&](std::string_view piece) {
    EXPECT_LE(piece.size(), size_t{1} << 17);
    joined += piece;
    ++pieces;
  });
  EXPECT_GT(pieces, 4u);
  EXPECT_EQ(joined, FormatListsJson(c));
}

class ListsCommand : public CommandFolder {};

TEST_F(ListsCommand, OneSliceFromNearToFarUnlessAskedForMore) {
  const runtime::Scene scene = ReadSceneFile(Example("demo.json"));
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 2});
  for (int slices : {0, 1, 5}) {
    SCOPED_TRACE(slices);
    const std::string args = slices == 0 ? "" : " --clusters " + std::to_string(slices);
    ASSERT_EQ(Run("run '" + Example("demo.json") + "' --lists '" + Path("lists.json") + "'" + args),
              0)
        << err_;
    EXPECT_NE(out_.find("lists written to " + Path("lists.json")), std::string::npos) << out_;
    const runtime::ClusterResult c =
        runtime::RunClusters(rt, scene, {.slices = slices == 0 ? 1 : slices});
    ASSERT_TRUE(c.ok());
    ExpectDocumentOf(json::parse(ReadText(Path("lists.json"))), c);
    if (slices <= 1) {
      EXPECT_EQ(c.boundaries, (std::vector<float>{scene.camera.nearPlane, scene.camera.farPlane}));
    }
  }
}

TEST_F(ListsCommand, PictureGainsAPanelPerSlice) {
  ASSERT_EQ(Run("run '" + Example("cone.json") + "' --png '" + Path("plain.png") + "'"), 0) << err_;
  ASSERT_EQ(
      Run("run '" + Example("cone.json") + "' --clusters 6 --png '" + Path("sliced.png") + "'"), 0)
      << err_;
  const Canvas plain = DecodePng(ReadText(Path("plain.png")));
  const Canvas sliced = DecodePng(ReadText(Path("sliced.png")));
  EXPECT_GT(sliced.height(), plain.height());
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(sliced.At(x, y), plain.At(x, y));
  }
}

// A grid with more tiles than a slice panel has pixels, across or up, keeps its panels to the
// panel's size instead of a pixel (or a square) per tile: the picture stays as wide as without
// them and grows by no more than a row of panels per two slices.
TEST_F(ListsCommand, SlicePanelsOfLargeGridsKeepTheirSize) {
  for (const char* screen : {"[2000, 2]", "[1, 2000]"}) {
    SCOPED_TRACE(screen);
    std::ofstream(Path("scene.json"))
        << R"({"camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                 "screen": )"
        << screen << R"(, "tile": [1, 1], "views": [{"position": [0, 0, 0]}]},
               "lights": [{"kind": "sphere", "position": [0, 0, -5], "range": 1}]})";
    ASSERT_EQ(Run("run '" + Path("scene.json") + "' --png '" + Path("plain.png") + "'"), 0) << err_;
    ASSERT_EQ(
        Run("run '" + Path("scene.json") + "' --clusters 2 --png '" + Path("sliced.png") + "'"), 0)
        << err_;
    const Canvas plain = DecodePng(ReadText(Path("plain.png")));
    const Canvas sliced = DecodePng(ReadText(Path("sliced.png")));
    EXPECT_EQ(sliced.width(), plain.width());
    EXPECT_GT(sliced.height(), plain.height());
    EXPECT_LE(sliced.height(), plain.height() + 2 * (kMaxSlicePanel + 40));
  }
}

TEST_F(ListsCommand, RefusesBadOptionsWritingNothing) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--lists '" + Path("out.txt") + "'", "expected a file name ending in .json"},
      {"--lists '" + Path("out.json") + "' --clusters 0", "--clusters"},
      {"--lists '" + Path("out.json") + "' --clusters x", "--clusters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run("run '" + Example("cone.json") + "' " + c.args), 2);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_FALSE(std::ifstream(Path("out.json")).good());
    EXPECT_FALSE(std::ifstream(Path("out.txt")).good());
  }
}

// Slices over a depth range with fewer distinct floats than boundaries are refused as bad input
// before the job runs, naming the option and the range.
TEST_F(ListsCommand, DepthRangeTooNarrowForTheSlicesIsRefusedFirst) {
  WriteFile("narrow.json",
            R"({"camera": {"projection": "perspective", "fov": 60, "near": 1, "far": 1.0001,
                "screen": [64, 64], "tile": [8, 8], "views": [{"position": [0, 0, 0]}]},
               "lights": [{"kind": "sphere", "position": [0, 0, -1], "range": 0.5}]})");
  EXPECT_EQ(Run("run " + Quoted("narrow.json") + " --clusters 1024 --lists " + Quoted("out.json")),
            2);
  for (const char* part : {"--clusters 1024: the depth range from near 1 to far 1.0001",
                           "cannot be cut into 1024 slices", "expected fewer slices"}) {
    EXPECT_NE(err_.find(part), std::string::npos) << err_;
  }
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(std::ifstream(Path("out.json")).good());
  EXPECT_EQ(Run("run " + Quoted("narrow.json") + " --clusters 64 --lists " + Quoted("out.json")), 0)
      << err_;
}

}  // namespace
}  // namespace footprint::tools
