// A pinned digest of the spans of a fixed, busy job under both projections. The spans are exact,
// so any change to the operation order anywhere in the library (a reordered sum, a contracted
// multiply-add, an "equivalent" rewrite of a formula) moves some value across a cell boundary
// and changes the digest. The job is built from raw generator bits and plain float arithmetic
// only, so the digest does not depend on the standard library's distributions or maths
// functions. If a change is meant to alter results, the worked examples decide; this test only
// says that results moved.
#include <gtest/gtest.h>

#include <cstdint>

#include "footprint/runtime.h"
#include "tools/check/golden_jobs.h"

namespace footprint::testing {
namespace {

using tools::GoldenJob;
using tools::MakeGoldenJob;
using tools::SpanDigest;

uint64_t RunDigest(bool orthographic, int threads) {
  GoldenJob r = MakeGoldenJob(orthographic);
  runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = threads});
  const runtime::RunReport report = runtime.Run(r.job, 2);
  EXPECT_TRUE(report.ok()) << report.message;
  return SpanDigest(r.spans);
}

// The job must exercise every routine, or the digest would pin little.
TEST(Golden, JobCoversCellsWithEveryRoutine) {
  for (const bool orthographic : {false, true}) {
    GoldenJob r = MakeGoldenJob(orthographic);
    runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH);
    ASSERT_TRUE(runtime.Run(r.job, 2).ok());
    int32_t covered[3] = {0, 0, 0};  // spheres, cones, boxes with a non-empty row range
    for (int32_t index = 0; index < 2 * r.job.itemsPerView; ++index) {
      const int32_t item = index % r.job.itemsPerView;
      const RowSpan range = r.spans[static_cast<size_t>(index * r.job.spansPerItem)];
      if (range.first > range.last) continue;
      const int32_t kind = item < 300 ? r.lights[static_cast<size_t>(item)].kind : -1;
      ++covered[kind == kLightSphere ? 0 : kind == kLightCone ? 1 : 2];
    }
    EXPECT_GT(covered[0], 100) << orthographic;
    EXPECT_GT(covered[1], 100) << orthographic;
    EXPECT_GT(covered[2], 50) << orthographic;
  }
}

TEST(Golden, PerspectiveSpansKeepTheirDigest) {
  EXPECT_EQ(RunDigest(false, 1), 0xd7204633103c2087ull);
  EXPECT_EQ(RunDigest(false, 2), RunDigest(false, 1));
}

TEST(Golden, OrthographicSpansKeepTheirDigest) {
  EXPECT_EQ(RunDigest(true, 1), 0x2919f894fe56d1c3ull);
  EXPECT_EQ(RunDigest(true, 2), RunDigest(true, 1));
}

}  // namespace
}  // namespace footprint::testing
