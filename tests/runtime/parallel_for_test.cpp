// Runtime::ParallelFor: every part once, the workers shared with job runs, failures rethrown.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::runtime {
namespace {

// The calling thread is worker 0: with one thread every part runs on it; with two, the parts
// are shared with the pool's thread and each still runs once.
TEST(ParallelFor, RunsEveryPartOnceOnTheCallerAndThePool) {
  const std::thread::id caller = std::this_thread::get_id();
  for (int threads : {1, 2}) {
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads});
    std::vector<std::atomic<int>> runs(1000);
    std::atomic<int> onCaller{0};
    runtime.ParallelFor(1000, [&](int32_t part) {
      runs[static_cast<size_t>(part)].fetch_add(1);
      if (std::this_thread::get_id() == caller) onCaller.fetch_add(1);
    });
    for (size_t p = 0; p < runs.size(); ++p) {
      EXPECT_EQ(runs[p].load(), 1) << "part " << p << " on " << threads << " threads";
    }
    if (threads == 1) {
      EXPECT_EQ(onCaller.load(), 1000);
    }
  }
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  runtime.ParallelFor(0, [](int32_t) { FAIL() << "no part to run"; });
  runtime.ParallelFor(-3, [](int32_t) { FAIL() << "no part to run"; });
}

TEST(ParallelFor, RethrowsTheLowestFailingPartAfterRunningAll) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  std::atomic<int> ran{0};
  try {
    runtime.ParallelFor(64, [&](int32_t part) {
      ran.fetch_add(1);
      if (part % 10 == 7) throw std::runtime_error("part " + std::to_string(part));
    });
    ADD_FAILURE() << "nothing was rethrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 7");
  }
  EXPECT_EQ(ran.load(), 64);

  // The pool still runs jobs afterwards.
  SceneJob built =
      BuildSceneJob(Scene{.camera = {.screenWidth = 64, .screenHeight = 64, .views = {View{}}},
                          .lights = {{.kind = kLightSphere, .position = {0, 0, -5}, .range = 1}},
                          .boxes = {}});
  EXPECT_TRUE(runtime.Run(built.job, built.viewCount).ok());
}

}  // namespace
}  // namespace footprint::runtime
