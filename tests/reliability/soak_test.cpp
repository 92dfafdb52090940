// Thousands of small jobs back to back on one two-worker runtime: the answers never change, the
// allocator never ends a run with a block outstanding, and the process does not grow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "mixed_scene.h"

namespace footprint::runtime {
namespace {

using footprint::testing::MixedScene;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitized runs are slower by an order of magnitude, and their allocators hold freed memory
// back on purpose, so resident size says nothing about leaks there.
constexpr int kDefaultJobs = 1000;
constexpr bool kCheckResidentSize = false;
#else
constexpr int kDefaultJobs = 20000;
constexpr bool kCheckResidentSize = true;
#endif

int JobCount() {
  const char* text = std::getenv("FOOTPRINT_SOAK_JOBS");
  return text != nullptr ? std::atoi(text) : kDefaultJobs;
}

int64_t ResidentBytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  long total = 0;
  long resident = 0;
  const int read = file != nullptr ? std::fscanf(file, "%ld %ld", &total, &resident) : 0;
  if (file != nullptr) std::fclose(file);
  return read == 2 ? int64_t{resident} * sysconf(_SC_PAGESIZE) : -1;
}

// Four kinds of job in turn: each projection with one view and with two.
std::vector<SceneJob> Jobs() {
  std::vector<SceneJob> jobs;
  uint32_t seed = 100;
  for (Projection projection : {Projection::Perspective, Projection::Orthographic}) {
    for (int views : {1, 2})
      jobs.push_back(BuildSceneJob(MixedScene(++seed, 24, 16, projection, views)));
  }
  return jobs;
}

TEST(Soak, ThousandsOfJobsGiveTheFirstAnswerInFlatMemory) {
  const int count = JobCount();
  ASSERT_GT(count, 0);
  std::vector<SceneJob> jobs = Jobs();
  std::vector<std::vector<RowSpan>> first(jobs.size());
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 2});

  const int warmUp = count / 10;
  int64_t residentAfterWarmUp = 0;
  for (int n = 0; n < count; ++n) {
    if (n == warmUp) residentAfterWarmUp = ResidentBytes();
    const size_t k = static_cast<size_t>(n) % jobs.size();
    SceneJob& job = jobs[k];
    std::memset(job.spans.data(), 0, job.spans.size() * sizeof(RowSpan));
    const RunReport report = runtime.Run(job.job, job.viewCount);
    ASSERT_TRUE(report.ok()) << "job " << n << ": " << report.message;
    ASSERT_EQ(report.allocator.leakedBlocks, 0) << "job " << n;
    ASSERT_EQ(report.allocator.frees, report.allocator.blocksAllocated) << "job " << n;
    ASSERT_EQ(report.allocator.handlesReleased, report.allocator.frees) << "job " << n;
    if (first[k].empty()) {
      first[k] = job.spans;
    } else {
      ASSERT_EQ(std::memcmp(first[k].data(), job.spans.data(), job.spans.size() * sizeof(RowSpan)),
                0)
          << "job " << n << " differs from the first run of the same job";
    }
  }
  const int64_t residentAtEnd = ResidentBytes();
  std::printf("%d jobs; resident %lld KiB after warm-up, %lld KiB at the end\n", count,
              static_cast<long long>(residentAfterWarmUp / 1024),
              static_cast<long long>(residentAtEnd / 1024));
  if (kCheckResidentSize && count >= 1000) {
    // A few pages of allocator slack, far less than one block per job would leave behind.
    EXPECT_LE(residentAtEnd - residentAfterWarmUp, 512 * 1024);
  }
}

}  // namespace
}  // namespace footprint::runtime
