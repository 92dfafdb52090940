// Runs of the shipped library through the runtime: loading, per-worker records, block resets
// and thread-count independence.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "support/random_items.h"

namespace footprint::runtime {
namespace {

// What the system loader says about a file that is not there, and a library that is always
// there but has none of the job's exports.
#if defined(_WIN32)
constexpr char kNoSuchFileReason[] = "(error 126)";  // ERROR_MOD_NOT_FOUND, in any wording
constexpr char kLibraryWithoutTheExports[] = "kernel32.dll";
#else
constexpr char kNoSuchFileReason[] = "No such file";
constexpr char kLibraryWithoutTheExports[] = "libm.so.6";
#endif

TEST(Loading, MissingLibraryThrowsWithTheLoadersReason) {
  try {
    Runtime runtime("/nonexistent/libnothing.so");
    FAIL() << "loaded a library that does not exist";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("/nonexistent/libnothing.so"), std::string::npos) << what;
    EXPECT_NE(what.find(kNoSuchFileReason), std::string::npos) << what;
  }
}

TEST(Loading, LibraryWithoutTheExportsThrows) {
  try {
    Runtime runtime(kLibraryWithoutTheExports);
    FAIL() << "accepted a library without the job's exports";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("lacks the export 'lib.initialize'"), std::string::npos)
        << e.what();
  }
}

TEST(Loading, BadOptionsAreRefused) {
  EXPECT_THROW(Runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 0}),
               std::invalid_argument);
  EXPECT_THROW(Runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.batchSize = 0}),
               std::invalid_argument);
  EXPECT_THROW(Runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.failAllocateAt = -1}),
               std::invalid_argument);
}

TEST(Loading, RuntimesShareALibrary) {
  Runtime first(FOOTPRINT_LIBRARY_PATH);
  FootprintJob job{};
  std::vector<LightRecord> lights(1);
  lights[0].kind = 3;
  std::vector<RowSpan> spans(2);
  job.itemsPerView = 1;
  job.lights = DescribeArray(lights.data(), 1);
  job.gridSize = {1, 1};
  job.spansPerItem = 2;
  job.spans = DescribeArray(spans.data(), 2);
  {
    Runtime second(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
    EXPECT_TRUE(second.Run(job, 1).ok());
    EXPECT_TRUE(first.Run(job, 1).ok());
  }
  EXPECT_TRUE(first.Run(job, 1).ok());
}

// Two views of lights the job skips (kinds 1 and 3), so that every block must come out as the
// driver reset it, whatever the light routines do.
TEST(Run, TwoWorkersResetEveryBlockAndWriteOnlyTheirOwnRecords) {
  constexpr int32_t kItems = 37;
  constexpr int32_t kSpansPerItem = 12;  // rows + 3: two spare elements per block
  std::vector<LightRecord> lights(kItems);
  for (int32_t i = 0; i < kItems; ++i) lights[static_cast<size_t>(i)].kind = i % 2 == 0 ? 1 : 3;
  const size_t used = 2 * kItems * kSpansPerItem;
  std::vector<uint32_t> spans(used + 5, 0x12345678u);

  FootprintJob job{};
  job.itemsPerView = kItems;
  job.lights = DescribeArray(lights.data(), kItems);
  job.gridSize = {16, 9};
  job.spansPerItem = kSpansPerItem;
  job.spans = DescribeArray(spans.data(), static_cast<int32_t>(used));
  job.rowMin = 0x3c3c;
  job.rowMax = 0x3c3c;
  job.spanBase = 0x3c3c3c3c;
  job.viewIndex = 0x3c3c3c3c;
  const FootprintJob before = job;

  Runtime runtime(FOOTPRINT_LIBRARY_PATH,
                  RuntimeOptions{.threads = 2, .batchSize = 4, .recordCalls = true});
  const RunReport report = runtime.Run(job, 2);
  ASSERT_TRUE(report.ok()) << report.message;

  EXPECT_EQ(std::memcmp(&before, &job, sizeof job), 0) << "the caller's record was written";
  for (size_t n = 0; n < used; ++n) ASSERT_EQ(spans[n], kEmptySpanWord) << n;
  for (size_t n = used; n < spans.size(); ++n) ASSERT_EQ(spans[n], 0x12345678u) << n;

  // Each worker's copy holds the scratch values of the last index it ran; a worker that got no
  // range still holds the caller's values.
  ASSERT_EQ(report.workerRecords.size(), 2u);
  std::vector<int> seen(2 * kItems, 0);
  for (int32_t w = 0; w < 2; ++w) {
    int64_t last = -1;
    for (const HostCallRecord& call : report.calls) {
      if (call.worker != w || call.service != HostService::GetWorkRange || call.value < 0) {
        continue;
      }
      EXPECT_LE(call.extra - call.value, 4);
      for (int64_t i = call.value; i < call.extra; ++i) ++seen[static_cast<size_t>(i)];
      last = call.extra - 1;
    }
    const FootprintJob& copy = report.workerRecords[static_cast<size_t>(w)];
    if (last < 0) {
      EXPECT_EQ(std::memcmp(&before, &copy, sizeof copy), 0);
      continue;
    }
    EXPECT_EQ(copy.spanBase, last * kSpansPerItem);
    EXPECT_EQ(copy.viewIndex, last / kItems);
    EXPECT_EQ(copy.rowMin, kEmptyFirst);
    EXPECT_EQ(copy.rowMax, kEmptyLast);
    const size_t scratch = offsetof(FootprintJob, rowMin);
    EXPECT_EQ(std::memcmp(&before, &copy, scratch), 0) << "a non-scratch field was written";
  }
  for (int count : seen) EXPECT_EQ(count, 1);
}

// A scene with every kind of item, run on one worker and on two with small batches: the span
// bytes are the same.
Scene MixedScene(uint32_t seed) {
  // Items within 20 of the world's origin, 0.1 to 6 in range or half size, cones of 11.5 to 100
  // degrees.
  const testing::ItemRanges ranges{{-20, -20, -20}, {20, 20, 20}, 0.1f, 6.0f, 11.5f, 100.0f};
  testing::RandomItems random(seed);
  Scene scene;
  scene.camera.screenWidth = 640;
  scene.camera.screenHeight = 360;
  scene.camera.tileWidth = 16;
  scene.camera.tileHeight = 16;
  scene.camera.views = {View::FromPose({0, 0, 30}, {0, 0, 0, 1}),
                        View::FromPose({1, 0, 30}, {0, 0.05f, 0, 1})};
  for (int n = 0; n < 40; ++n) {
    scene.lights.push_back(random.Light(n % 3 == 0 ? kLightCone : kLightSphere, ranges));
  }
  for (int n = 0; n < 20; ++n) scene.boxes.push_back(random.Box(ranges, n % 2 == 0));
  return scene;
}

TEST(Run, SameSpansOnOneAndTwoThreads) {
  for (Projection projection : {Projection::Perspective, Projection::Orthographic}) {
    Scene scene = MixedScene(7);
    scene.camera.projection = projection;
    scene.camera.viewHeight = 40.0f;
    Runtime one(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
    Runtime two(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 3});
    const SceneResult a = one.RunScene(scene);
    const SceneResult b = two.RunScene(scene);
    ASSERT_TRUE(a.ok()) << a.report.message;
    ASSERT_TRUE(b.ok()) << b.report.message;
    ASSERT_EQ(a.spans.size(), static_cast<size_t>(2 * 60 * (23 + 1)));
    ASSERT_EQ(a.spans.size(), b.spans.size());
    EXPECT_EQ(std::memcmp(a.spans.data(), b.spans.data(), a.spans.size() * sizeof(RowSpan)), 0);
    EXPECT_EQ(a.report.allocator.leakedBlocks, 0);
    EXPECT_EQ(a.report.allocator.allocateCalls, b.report.allocator.allocateCalls);
  }
}

// Records run together in one round leave the spans each leaves when run on its own, on one
// worker and on two.
TEST(RunMany, LeavesTheSpansOfSeparateRuns) {
  std::vector<Scene> scenes = {MixedScene(3), MixedScene(5), MixedScene(9)};
  scenes[1].camera.nearPlane = 25.0f;  // a narrow depth range, as a clustered run's slices have
  scenes[1].camera.farPlane = 32.0f;
  for (int threads : {1, 2}) {
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads, .batchSize = 2});
    std::vector<SceneJob> alone, together;
    std::vector<FootprintJob> jobs;
    for (const Scene& scene : scenes) {
      alone.push_back(BuildSceneJob(scene));
      together.push_back(BuildSceneJob(scene));
      jobs.push_back(together.back().job);
    }
    const std::vector<RunReport> reports = runtime.RunMany(jobs, 2);
    ASSERT_EQ(reports.size(), scenes.size());
    for (size_t k = 0; k < scenes.size(); ++k) {
      ASSERT_TRUE(reports[k].ok()) << reports[k].message;
      ASSERT_TRUE(runtime.Run(alone[k].job, 2).ok());
      EXPECT_EQ(reports[k].workerRecords.size(), static_cast<size_t>(threads));
      EXPECT_EQ(reports[k].allocator.leakedBlocks, 0);
      ASSERT_EQ(alone[k].spans.size(), together[k].spans.size());
      EXPECT_EQ(std::memcmp(alone[k].spans.data(), together[k].spans.data(),
                            alone[k].spans.size() * sizeof(RowSpan)),
                0)
          << "record " << k << " on " << threads << " thread(s)";
    }
  }
}

// A scene checked once beforehand runs to the same result as the scene checked by the run.
TEST(Run, ACheckedSceneRunsAsTheSceneItself) {
  const Scene scene = MixedScene(13);
  const ValidScene valid(scene);
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const SceneResult a = runtime.RunScene(scene);
  const SceneResult b = runtime.RunScene(valid);
  ASSERT_TRUE(a.ok()) << a.report.message;
  ASSERT_TRUE(b.ok()) << b.report.message;
  EXPECT_EQ(b.layout(), a.layout());
  ASSERT_EQ(a.spans.size(), b.spans.size());
  EXPECT_EQ(std::memcmp(a.spans.data(), b.spans.data(), a.spans.size() * sizeof(RowSpan)), 0);
  const SceneJob built = BuildSceneJob(valid);
  const SceneJob again = BuildSceneJob(scene);
  EXPECT_EQ(
      std::memcmp(&built.job.worldToView, &again.job.worldToView, sizeof built.job.worldToView), 0);
  EXPECT_EQ(built.spans.size(), again.spans.size());
}

TEST(Run, SceneResultAddressesBlocksByViewAndItem) {
  const Scene scene = MixedScene(11);
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const SceneResult result = runtime.RunScene(scene);
  ASSERT_TRUE(result.ok()) << result.report.message;
  EXPECT_EQ(result.viewCount, 2);
  EXPECT_EQ(result.itemCount, 60);
  EXPECT_EQ(result.columns, 40);
  EXPECT_EQ(result.rows, 23);
  EXPECT_EQ(result.spansPerItem, 24);
  const std::span<const RowSpan> block = result.Block(1, 59);
  EXPECT_EQ(block.size(), 24u);
  EXPECT_EQ(block.data(), result.spans.data() + (60 + 59) * 24);
  EXPECT_EQ(&result.Block(0, 3)[0], result.spans.data() + 3 * 24);
  const RowSpan range = result.RowRange(1, 59);
  EXPECT_EQ(std::memcmp(&range, &block[0], sizeof range), 0);
  const RowSpan row = result.Row(1, 59, 22);
  EXPECT_EQ(std::memcmp(&row, &block[23], sizeof row), 0);
  EXPECT_THROW(result.Row(0, 0, 23), std::out_of_range);
  EXPECT_THROW(result.Row(0, 0, -1), std::out_of_range);
  EXPECT_THROW(result.Block(2, 0), std::out_of_range);
  EXPECT_THROW(result.Block(0, 60), std::out_of_range);
}

}  // namespace
}  // namespace footprint::runtime
