// Runtime::ParallelFor: every part once, the workers shared with job runs, failures rethrown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "footprint/runtime.h"
#include "runtime/part_counter.h"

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

// A task that calls back into its own Runtime would wait for the round it is part of. Each
// such call, from the calling thread's share and from the pool's, is refused in the runtime's
// usual way for it, and the Runtime goes on working.
TEST(ParallelFor, CallsBackIntoTheRuntimeFromATaskAreRefused) {
  const Scene scene{.camera = {.screenWidth = 64, .screenHeight = 64, .views = {View{}}},
                    .lights = {{.kind = kLightSphere, .position = {0, 0, -5}, .range = 1}},
                    .boxes = {}};
  const std::string refusal = "called from inside a ParallelFor task of the same Runtime";
  for (int threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads});
    SceneJob built = BuildSceneJob(scene);
    const struct {
      const char* call;
      std::function<std::string()> attempt;  // the refusal's message, "" when it was not refused
    } cases[] = {
        {"ParallelFor",
         [&]() -> std::string {
           try {
             runtime.ParallelFor(2, [](int32_t) {});
           } catch (const std::logic_error& e) {
             return e.what();
           }
           return "";
         }},
        {"Run",
         [&] {
           const RunReport report = runtime.Run(built.job, built.viewCount);
           return report.status == RunStatus::Refused ? report.message : std::string();
         }},
        {"RunMany",
         [&] {
           const std::vector<RunReport> reports =
               runtime.RunMany({{built.job, built.job}}, built.viewCount);
           return reports.size() == 2 && reports[1].status == RunStatus::Refused
                      ? reports[1].message
                      : std::string();
         }},
        {"RunScene",
         [&] {
           const SceneResult result = runtime.RunScene(scene);
           return result.report.status == RunStatus::Refused ? result.report.message
                                                             : std::string();
         }},
        {"RunScene",
         [&, valid = ValidScene(scene)] {
           const SceneResult result = runtime.RunScene(valid);
           return result.report.status == RunStatus::Refused ? result.report.message
                                                             : std::string();
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.call);
      std::vector<std::string> messages(8);
      runtime.ParallelFor(8, [&](int32_t part) { messages[part] = c.attempt(); });
      for (const std::string& message : messages) {
        EXPECT_EQ(message, std::string(c.call) + " " + refusal +
                               "; a task must not call back into its Runtime");
      }
      EXPECT_TRUE(runtime.RunScene(scene).ok());
    }
  }
}

// The parts counter hands out every part below INT32_MAX once and no other, although each
// worker asks once more after the last part (a whole ParallelFor of INT32_MAX parts takes half a
// minute; the counter is started near its end instead).
TEST(ParallelFor, PartsUpToTheLargestCountAreHandedOutOnce) {
  constexpr int32_t kParts = INT32_MAX;
  constexpr int32_t kFirst = kParts - 100000;
  PartCounter counter(kParts, kFirst);
  std::vector<std::vector<int32_t>> taken(4);
  std::vector<std::thread> threads;
  for (auto& mine : taken) {
    threads.emplace_back([&counter, &mine] {
      for (int32_t part = counter.Next(); part >= 0; part = counter.Next()) mine.push_back(part);
      // Asking again after the end changes nothing.
      for (int n = 0; n < 1000; ++n) {
        if (int32_t part = counter.Next(); part >= 0) mine.push_back(part);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<int32_t> all;
  for (const auto& mine : taken) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t{kParts - kFirst});
  for (size_t n = 0; n < all.size(); ++n) {
    ASSERT_EQ(all[n], kFirst + static_cast<int32_t>(n));
  }
}

}  // namespace
}  // namespace footprint::runtime
