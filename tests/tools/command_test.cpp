// The footprint command end to end: the built program run through the shell on the example
// files and on broken ones, checking exit status, messages and the files left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "tools/command_folder.h"
#include "tools/output/span_output.h"
#include "tools/picture/canvas.h"

namespace footprint::tools {
namespace {

// Each test composes shell words, hands them to the fixture's Run and reads the returned status
// together with out_ and err_. The next Run overwrites both strings, so checks on a run's text
// must come before the following call. Output files go into the test's own folder, from which
// ReadText loads them for the span parser, the PNG decoder or a comparison with an example. The
// expected status is 0 for success, 2 for bad usage, bad input or an unwritable output, and 1 for
// a job library that cannot be loaded.
bool Exists(const std::string& path) {
  return std::ifstream(path).good();
}

// The bad scenes a test writes itself are not what a run left behind.
class Command : public CommandFolder {
 protected:
  // Hides the base class's set-returning version, which is not virtual. Names beginning with "bad"
  // are left out, so "bad-tile.json" is skipped and "out.json" is kept; an output that a test
  // wants to see here must not start that way. The vector keeps the set's sorted order and offers
  // front() for failure messages.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    // The qualified name is required: a plain Files() would call this method again without end.
    for (const std::string& name : CommandFolder::Files()) {
      // With a start position of 0, rfind can match only at the beginning of the name, which makes
      // this a prefix test.
      if (name.rfind("bad", 0) != 0) names.push_back(name);
    }
    return names;
  }
};

TEST_F(Command, HelpOnEverySubcommand) {
  // Plain "run" is a usage error in the test further down, so --help has to be answered before the
  // scene argument is demanded.
  for (const char* args : {"--help", "run --help", "demo --help", "show --help"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 0);
    EXPECT_NE(out_.find("--"), std::string::npos) << out_;
  }
}

TEST_F(Command, VersionIsTheRuntimes) {
  EXPECT_EQ(Run("--version"), 0) << err_;
  // Equality, unlike the searches used elsewhere, also rules out extra lines on standard output.
  EXPECT_EQ(out_, std::string("footprint ") + runtime::Version() + "\n");
}

TEST_F(Command, UsageErrorsExitWithStatusTwo) {
  // The empty string runs the command with no arguments at all.
  for (const char* args :
       {"", "frobnicate", "run", "show x.json", "run a.json --threads 0", "run a.json --bogus"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(Run(args), 2);
    EXPECT_FALSE(err_.empty());
  }
  // The scene itself is a good one, so the refusal comes from the .txt ending of the output.
  EXPECT_EQ(Run("run '" + Example("single-sphere.json") + "' --spans '" + Path("out.txt") + "'"),
            2);
  EXPECT_NE(err_.find(".json or .csv"), std::string::npos) << err_;
  // Items count from 0, so item 1 is already past the end of a scene with one item; the same holds
  // for view 1 below.
  EXPECT_EQ(Run("show '" + Example("single-sphere.json") + "' --item 1"), 2);
  EXPECT_NE(err_.find("numbered 0 to 0"), std::string::npos) << err_;
  EXPECT_EQ(Run("show '" + Example("single-sphere.json") + "' --item 0 --view 1"), 2);
  // Checked once after the last run, this covers the runs above together, out.txt included.
  EXPECT_TRUE(Files().empty());
}

TEST_F(Command, RunsEveryExample) {
  for (const char* name : {"single-sphere.json", "cone.json", "box.json", "orthographic.json"}) {
    SCOPED_TRACE(name);
    // The same two output names serve each scene in turn. A failed run must stop the test here, or
    // the decoders below could read the files of the scene before it.
    ASSERT_EQ(Run("run '" + Example(name) + "' --spans '" + Path("s.json") + "' --png '" +
                  Path("s.png") + "'"),
              0)
        << err_;
    EXPECT_NE(out_.find("items: "), std::string::npos);
    EXPECT_NE(out_.find("job indices: "), std::string::npos);
    EXPECT_NE(out_.find("us per index"), std::string::npos);
    EXPECT_NO_THROW(ParseSpansJson(ReadText(Path("s.json")), "s.json"));
    EXPECT_NO_THROW(DecodePng(ReadText(Path("s.png"))));
  }
}

TEST_F(Command, SingleSphereSpans) {
  ASSERT_EQ(Run("run '" + Example("single-sphere.json") + "' --spans '" + Path("s.json") + "'"), 0)
      << err_;
  const SpanTable t = ParseSpansJson(ReadText(Path("s.json")), "s.json");
  // These are assertions that stop the test, because the block below is indexed for view 0, item 0
  // and nine rows.
  ASSERT_EQ(t.layout.views, 1);
  ASSERT_EQ(t.layout.items, 1);
  ASSERT_EQ(t.layout.columns, 16);
  ASSERT_EQ(t.layout.rows, 9);
  EXPECT_EQ(t.kinds[0], "sphere");
  // Element 0 of a block holds the row range and element 1 + r the columns of row r, ten elements
  // for nine rows.
  const RowSpan* block = t.Blocks().Block(0, 0);
  ASSERT_LE(block[0].first, block[0].last) << "the sphere marked nothing";
  EXPECT_EQ(block[0].first, 3);
  EXPECT_EQ(block[0].last, 5);
  // A sphere of range 2 at distance 10 reaches 0.2 / sqrt(0.96), about 0.204, from the centre of a
  // view plane spanning -1..1. That is 0.398 to 0.602 of the grid: times 9 it gives 3.58 to 5.42,
  // rows 3 to 5, and times 16 it gives 6.37 to 9.63, columns 6 to 9.
  for (int r = 0; r < 9; ++r) {
    SCOPED_TRACE(r);
    const RowSpan s = block[1 + r];
    if (r >= 3 && r <= 5) {
      EXPECT_EQ(s.first, 6);
      EXPECT_EQ(s.last, 9);
    } else {
      // Emptiness is judged by first lying after last, so the test does not depend on the
      // particular values an empty span holds.
      EXPECT_GT(s.first, s.last);
    }
  }
}

TEST_F(Command, ShowDrawsTheGrid) {
  ASSERT_EQ(Run("show '" + Example("single-sphere.json") + "' --item 0"), 0) << err_;
  EXPECT_NE(out_.find("sphere at (0, 0, -10), range 2"), std::string::npos) << out_;
  // Nine grid rows, the top one first, each 16 cells wide.
  EXPECT_NE(out_.find("8  |"), std::string::npos) << out_;
  EXPECT_NE(out_.find("0  |"), std::string::npos) << out_;
  ASSERT_EQ(out_.find("row range empty"), std::string::npos) << out_;
  EXPECT_NE(out_.find("row range 3 .. 5"), std::string::npos) << out_;
  EXPECT_NE(out_.find("row 4: columns 6 .. 9"), std::string::npos) << out_;
  // Six dots for columns 0 to 5, four marks for 6 to 9 and six dots for 10 to 15 make up the 16
  // cells.
  EXPECT_NE(out_.find("4  |......####......|"), std::string::npos) << out_;
}

TEST_F(Command, ShowEachExampleItem) {
  // The counts repeat what the example files hold: an item added to one is not shown here until
  // its count is raised, and one removed makes the last number an error.
  for (const auto& [name, items] :
       {std::pair{"cone.json", 3}, std::pair{"box.json", 3}, std::pair{"orthographic.json", 3}}) {
    for (int item = 0; item < items; ++item) {
      SCOPED_TRACE(std::string(name) + " item " + std::to_string(item));
      EXPECT_EQ(Run("show '" + Example(name) + "' --item " + std::to_string(item)), 0) << err_;
      // This also matches "row range empty", so an item without a footprint passes.
      EXPECT_NE(out_.find("row range"), std::string::npos);
    }
  }
}

TEST_F(Command, DemoWritesAPictureOfBothViews) {
  ASSERT_EQ(
      Run("demo --threads 2 --png '" + Path("demo.png") + "' --spans '" + Path("demo.csv") + "'"),
      0)
      << err_;
  EXPECT_NE(out_.find("2 lights of other kinds"), std::string::npos) << out_;
  EXPECT_NE(out_.find("job indices: "), std::string::npos);
  const Canvas picture = DecodePng(ReadText(Path("demo.png")));
  // Two 960 x 540 panels side by side with margins, labels and the legend.
  EXPECT_EQ(picture.width(), 16 + 960 + 16 + 960 + 16);
  EXPECT_EQ(picture.height(), 16 + 18 + 540 + 12 + 40 + 16);
  // Finding the text at position 0 means that the file opens with the header line.
  EXPECT_EQ(ReadText(Path("demo.csv")).rfind("view,item,kind,", 0), 0u);
}

TEST_F(Command, DemoRunsOnTwoThreadsUnlessTold) {
  ASSERT_EQ(Run("demo --png '" + Path("a.png") + "'"), 0) << err_;
  EXPECT_NE(out_.find("job indices: "), std::string::npos) << out_;
  EXPECT_NE(out_.find(", 2 threads\n"), std::string::npos) << out_;
  ASSERT_EQ(Run("demo --threads 1 --png '" + Path("b.png") + "'"), 0) << err_;
  // The line break right after "thread" keeps the plural form from matching.
  EXPECT_NE(out_.find(", 1 thread\n"), std::string::npos) << out_;
  // The run command keeps one thread by default.
  ASSERT_EQ(Run("run '" + Example("demo.json") + "'"), 0) << err_;
  EXPECT_NE(out_.find(", 1 thread\n"), std::string::npos) << out_;
}

TEST_F(Command, PictureOfTheReferenceView) {
  ASSERT_EQ(Run("run '" + Example("single-sphere.json") + "' --png '" + Path("s.png") + "'"), 0);
  // Margins of 16 on both sides of the panel would give only 752, so the minimum width of 760
  // decides.
  const Canvas picture = DecodePng(ReadText(Path("s.png")));
  // One 720 x 720 panel (the 144-pixel screen at five times its size), with the minimum width.
  EXPECT_EQ(picture.width(), 760);
  EXPECT_EQ(picture.height(), 16 + 18 + 720 + 12 + 40 + 16);
}

TEST_F(Command, DemoSceneFileIsTheExample) {
  ASSERT_EQ(Run("demo --write-scene '" + Path("demo.json") + "'"), 0) << err_;
  // The comparison is byte for byte, so a change to the built-in demo scene or to how scenes are
  // written needs the example file written anew.
  EXPECT_EQ(ReadText(Path("demo.json")), ReadText(Example("demo.json")));
  // Run works inside the test's folder, so a picture written under a relative name would turn up
  // there.
  EXPECT_FALSE(Exists(Path("footprint-demo.png")));
}

TEST_F(Command, OrthographicDemo) {
  ASSERT_EQ(Run("demo --orthographic --png '" + Path("plan.png") + "'"), 0) << err_;
  EXPECT_NE(out_.find("orthographic, 2 views"), std::string::npos) << out_;
  EXPECT_NE(out_.find(", 2 threads\n"), std::string::npos) << out_;
  const Canvas picture = DecodePng(ReadText(Path("plan.png")));
  EXPECT_EQ(picture.width(), 16 + 960 + 16 + 960 + 16);
  ASSERT_EQ(Run("demo --orthographic --write-scene '" + Path("plan.json") + "'"), 0) << err_;
  EXPECT_EQ(ReadText(Path("plan.json")), ReadText(Example("demo-orthographic.json")));
}

TEST_F(Command, SameSpansOnOneAndTwoThreads) {
  ASSERT_EQ(
      Run("run '" + Example("demo.json") + "' --threads 1 --spans '" + Path("one.json") + "'"), 0)
      << err_;
  ASSERT_EQ(
      Run("run '" + Example("demo.json") + "' --threads 2 --spans '" + Path("two.json") + "'"), 0)
      << err_;
  // Comparing whole files covers order and formatting as well as the spans, so nothing in the file
  // may depend on the thread count.
  EXPECT_EQ(ReadText(Path("one.json")), ReadText(Path("two.json")));
}

TEST_F(Command, BadScenesExitWithStatusTwoAndLeaveNoOutput) {
  // A fragment without outer braces, so that a case can put its own lights or boxes after it. The
  // tile and grid cases spell out a whole camera because the camera is what they break.
  const std::string camera =
      R"("camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                    "screen": [144, 144], "tile": [9, 16],
                    "views": [{"position": [0, 0, 0]}]})";
  // Positions in the messages count from 0. The range case puts its fault in the fourth light,
  // after three good ones, so only a message that names the right element, /lights/3, matches.
  // File names must start with "bad" for Files() to overlook them.
  const struct {
    const char* name;
    std::string text;
    const char* expected;  // in the message
  } cases[] = {
      {"bad-json.json", "{\"camera\": ", "not valid JSON"},
      {"bad-range.json",
       "{" + camera + R"(, "lights": [{"kind": "sphere", "position": [0, 0, -5], "range": 1},
                                      {"kind": "sphere", "position": [0, 0, -5], "range": 1},
                                      {"kind": "sphere", "position": [0, 0, -5], "range": 1},
                                      {"kind": "sphere", "position": [0, 0, -5], "range": -1}]})",
       "at /lights/3/range: lights[3].range must be between 0 and 1e9"},
      {"bad-type.json",
       "{" + camera + R"(, "lights": [{"kind": "sphere", "position": [0, "0", -5], "range": 1}]})",
       "at /lights/0/position/1: expected a number, got string"},
      {"bad-null.json",
       "{" + camera + R"(, "boxes": [{"center": [0, 0, -5], "halfSize": [1, null, 1]}]})",
       "at /boxes/0/halfSize/1: expected a number, got null"},
      {"bad-tile.json",
       R"({"camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                      "screen": [144, 144], "tile": [0, 16], "views": [{"position": [0, 0, 0]}]},
           "lights": [{"kind": "sphere", "position": [0, 0, -5], "range": 1}]})",
       "at /camera/tile/0: camera.tileWidth must be at least 1"},
      {"bad-grid.json",
       R"({"camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                      "screen": [40000, 144], "tile": [1, 16], "views": [{"position": [0, 0, 0]}]},
           "lights": [{"kind": "sphere", "position": [0, 0, -5], "range": 1}]})",
       "at /camera/screen/0: camera.screenWidth / camera.tileWidth gives 40000 grid columns"},
      {"bad-missing.json", "{" + camera + R"(, "lights": [{"kind": "cone", "position": [0, 0, -5],
                                                          "forward": [0, 0, -1], "range": 1}]})",
       "at /lights/0/coneAngle: missing field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.name, c.text);
    // Both kinds of output are requested, so that either one left behind would be noticed.
    EXPECT_EQ(Run("run '" + Path(c.name) + "' --spans '" + Path("out.json") + "' --png '" +
                  Path("out.png") + "'"),
              2);
    EXPECT_NE(err_.find(Path(c.name)), std::string::npos) << err_;
    EXPECT_NE(err_.find(c.expected), std::string::npos) << err_;
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Files().empty()) << "left " << Files().front();
  }
  EXPECT_EQ(Run("run '" + Path("missing.json") + "' --png '" + Path("out.png") + "'"), 2);
  EXPECT_NE(err_.find("cannot open"), std::string::npos) << err_;
  EXPECT_TRUE(Files().empty());
}

TEST_F(Command, AnUnwritableOutputLeavesNothing) {
  // The spans path is writable and only the picture's folder does not exist.
  EXPECT_EQ(Run("run '" + Example("single-sphere.json") + "' --spans '" + Path("s.json") +
                "' --png '" + Path("no-such-folder/s.png") + "'"),
            2);
  EXPECT_NE(err_.find("cannot write"), std::string::npos) << err_;
  // The spans file was ready, but it does not appear without the picture.
  EXPECT_TRUE(Files().empty()) << "left " << Files().front();
}

TEST_F(Command, ALibraryThatCannotBeLoadedFailsTheRun) {
  EXPECT_EQ(Run("run '" + Example("single-sphere.json") + "' --library '" + Path("nothing.so") +
                "' --spans '" + Path("s.json") + "'"),
            1);
  EXPECT_NE(err_.find("cannot load job library"), std::string::npos) << err_;
  // The path is named once, not again in the loader's own words.
  EXPECT_EQ(err_.find("nothing.so"), err_.rfind("nothing.so")) << err_;
  EXPECT_TRUE(Files().empty());
  // The same option with the built library succeeds, which ties the failure above to the path and
  // not to the option.
  EXPECT_EQ(
      Run("run '" + Example("single-sphere.json") + "' --library '" + FOOTPRINT_LIBRARY_PATH + "'"),
      0)
      << err_;
}

}  // namespace
}  // namespace footprint::tools
