// The lists file: its document against the runtime's lists, the command's --lists and
// --clusters end to end, and the size bound the command's memory checks can rely on.
#include "tools/output/list_output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/check/pinned_random.h"
#include "tools/command_folder.h"
#include "tools/picture/canvas.h"
#include "tools/picture/slice_picture.h"
#include "tools/scene/demo_scene.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {
namespace {

using nlohmann::json;

std::string Example(const char* name) {
  return std::string(FOOTPRINT_SOURCE_DIR) + "/examples/" + name;
}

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

// A scene file of `items` lights and boxes scattered along the demo's street, under its camera
// with `views` views: spheres, cones of every width and unrotated boxes, of the sizes of street
// lights and crates.
void WriteStreetScene(const std::string& path, int items, int views) {
  PinnedRandom random(static_cast<uint32_t>(items));
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  const auto choice = [&] { return random.Uniform(0.0f, 1.0f); };
  const json demo = json::parse(ReadText(Example("demo.json")));
  json camera = demo["camera"];
  camera["views"] =
      json(std::vector<json>(camera["views"].begin(), camera["views"].begin() + views));
  std::ofstream out(path);
  out << R"({"camera": )" << camera.dump() << R"(, "lights": [)";
  std::string boxes;
  bool firstLight = true;
  for (int n = 0; n < items; ++n) {
    char text[256];
    const float3 p = random.Point({-60, 0, -200}, {60, 12, -2});
    const float x = p.x, y = p.y, z = p.z, k = choice();
    if (k < 0.8f) {
      if (k < 0.45f) {
        std::snprintf(text, sizeof text,
                      R"({"kind": "sphere", "position": [%g, %g, %g], "range": %g})", x, y, z,
                      0.3 + 2.7 * choice());
      } else {
        std::snprintf(text, sizeof text,
                      R"({"kind": "cone", "position": [%g, %g, %g], "forward": [%g, -1, %g], )"
                      R"("range": %g, "coneAngle": %g})",
                      x, y, z, unit(), unit(), 0.5 + 3.5 * choice(), 20.0 + 100.0 * choice());
      }
      out << (firstLight ? "" : ", ") << text;
      firstLight = false;
    } else {
      std::snprintf(text, sizeof text, R"({"center": [%g, %g, %g], "halfSize": [%g, %g, %g]})", x,
                    y, z, 0.2 + 1.8 * choice(), 0.2 + 1.8 * choice(), 0.2 + 1.8 * choice());
      boxes += (boxes.empty() ? "" : ", ") + std::string(text);
    }
  }
  out << R"(], "boxes": [)" << boxes << "]}";
}

// The command run as a child process: its standard output and the most memory it held resident
// (in bytes), from the kernel's account of the child once it has ended.
struct ChildRun {
  int status = -1;
  std::string out;
  uint64_t peakBytes = 0;
};

ChildRun RunChild(const std::string& args, const std::string& outPath) {
  ChildRun run;
  const std::string command =
      "exec '" + std::string(FOOTPRINT_COMMAND) + "' " + args + " > '" + outPath + "' 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB
  }
  run.out = ReadText(outPath);
  return run;
}

// The estimate the command makes before any job runs, from its summary.
uint64_t EstimateOf(const std::string& out) {
  const std::string mark = "estimated before the run (";
  const size_t at = out.find(mark);
  return at == std::string::npos ? 0 : std::stoull(out.substr(at + mark.size()));
}

class RunMemory : public CommandFolder {};

// The estimate counts everything the run will hold, the lists and the slices' runs included, so
// it lies at or above the peak of the process's resident memory, and it is close enough to be
// worth a limit: at most a quarter above. Large scenes take a few seconds each.
TEST_F(RunMemory, EstimateLiesAtMostAQuarterAboveThePeak) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory and quarantine are part of the child's resident set, and the
  // estimate rightly knows nothing of them.
  GTEST_SKIP() << "resident memory under a sanitizer is not the command's own";
#endif
  WriteStreetScene(Path("60k.json"), 60000, 2);
  WriteStreetScene(Path("1m.json"), 1000000, 1);
  const std::string scenes[] = {Example("demo.json"), Path("60k.json"), Path("1m.json")};
  const std::string modes[] = {"", " --lists '" + Path("lists.json") + "'",
                               " --lists '" + Path("lists.json") + "' --clusters 16"};
  for (const std::string& scene : scenes) {
    for (const std::string& mode : modes) {
      SCOPED_TRACE(scene + mode);
      const ChildRun run = RunChild("run '" + scene + "'" + mode, Path("out.txt"));
      ASSERT_EQ(run.status, 0) << run.out;
      const uint64_t estimate = EstimateOf(run.out);
      ASSERT_GT(run.peakBytes, 0u);
      EXPECT_GE(estimate, run.peakBytes) << run.out;
      EXPECT_LE(static_cast<double>(estimate), 1.25 * static_cast<double>(run.peakBytes))
          << run.out;
      std::printf("%s%s: estimate %llu, peak %llu (%.3f)\n", scene.c_str(), mode.c_str(),
                  static_cast<unsigned long long>(estimate),
                  static_cast<unsigned long long>(run.peakBytes),
                  static_cast<double>(estimate) / static_cast<double>(run.peakBytes));
    }
  }
}

}  // namespace
}  // namespace footprint::tools
