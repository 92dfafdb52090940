// The runtime refuses a record that breaks an invariant the job relies on, names the field, and
// writes nothing: neither the spans nor the caller's record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::runtime {
namespace {

// Fills the span buffer before a run, so a write by a refused job shows up as a changed word.
constexpr uint32_t kPattern = 0x12345678u;

// Two views of two lights (of a kind the job skips) and one box on a 16 x 9 grid.
struct GoodJob {
  FootprintJob job{};
  std::vector<LightRecord> lights = std::vector<LightRecord>(2);
  // Three items less two lights leaves one box, the fewest that validation accepts for this job.
  std::vector<BoxRecord> boxes = std::vector<BoxRecord>(1);
  // 2 views x 3 items x 10 spans per item = 60, with nothing to spare, so a length of 59 is
  // already refused.
  std::vector<uint32_t> spans = std::vector<uint32_t>(60, kPattern);

  GoodJob() {
    for (LightRecord& light : lights) light.kind = 1;
    job.itemsPerView = 3;
    // The minimum for 9 rows, since a block needs rows + 1 spans.
    job.spansPerItem = 10;
    job.gridSize = {16, 9};
    job.gridScale = {16, 9};
    job.rowStep = 1.0f / 9.0f;
    job.nearPlane = 0.1f;
    job.farPlane = 100.0f;
    // The job holds raw pointers into the vectors above. A copied GoodJob would still point at the
    // original's storage, and a vector that reallocates needs its pointer set again.
    job.lights.buffer = lights.data();
    job.lights.length = 2;
    job.boxes.buffer = boxes.data();
    job.boxes.length = 1;
    job.spans.buffer = spans.data();
    job.spans.length = 60;
  }
};

// One way to spoil a GoodJob, with the exact message expected. The view count stands apart because
// it is an argument of the call, not a field of the job.
struct Refusal {
  const char* name;
  std::function<void(FootprintJob&)> change;
  int viewCount;
  const char* message;

  // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
  // object's raw bytes.
  friend void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }
};

const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> table = {
      {"NoItems", [](FootprintJob& j) { j.itemsPerView = 0; }, 2,
       "itemsPerView must be at least 1 (got 0)"},
      {"NegativeItems", [](FootprintJob& j) { j.itemsPerView = -3; }, 2,
       "itemsPerView must be at least 1 (got -3)"},
      {"NegativeLights", [](FootprintJob& j) { j.lights.length = -1; }, 2,
       "lights.length must not be negative (got -1)"},
      {"MoreLightsThanItems", [](FootprintJob& j) { j.lights.length = 4; }, 2,
       "lights.length must be at most itemsPerView (3) (got 4)"},
      {"NullLights", [](FootprintJob& j) { j.lights.buffer = nullptr; }, 2,
       "lights.buffer must not be null when lights.length is 2"},
      {"NoView", [](FootprintJob&) {}, 0, "the view count must be 1 or 2 (got 0)"},
      {"ThreeViews", [](FootprintJob&) {}, 3, "the view count must be 1 or 2 (got 3)"},
      {"NoColumns", [](FootprintJob& j) { j.gridSize.x = 0; }, 2,
       "gridSize.x (columns) must be between 1 and 32767 (got 0)"},
      {"TooManyColumns", [](FootprintJob& j) { j.gridSize.x = 32768; }, 2,
       "gridSize.x (columns) must be between 1 and 32767 (got 32768)"},
      {"NoRows", [](FootprintJob& j) { j.gridSize.y = 0; }, 2,
       "gridSize.y (rows) must be between 1 and 32767 (got 0)"},
      {"TooManyRows", [](FootprintJob& j) { j.gridSize.y = 32768; }, 2,
       "gridSize.y (rows) must be between 1 and 32767 (got 32768)"},
      {"BlockTooShort", [](FootprintJob& j) { j.spansPerItem = 9; }, 2,
       "spansPerItem must be at least rows + 1 (10) (got 9)"},
      {"TooFewBoxes", [](FootprintJob& j) { j.boxes.length = 0; }, 2,
       "boxes.length must be at least itemsPerView - lights.length (1) (got 0)"},
      {"NullBoxes", [](FootprintJob& j) { j.boxes.buffer = nullptr; }, 2,
       "boxes.buffer must not be null when itemsPerView - lights.length is 1"},
      {"TooFewSpans", [](FootprintJob& j) { j.spans.length = 59; }, 2,
       "spans.length must be at least view count x itemsPerView x spansPerItem (60) (got 59)"},
      {"TooFewSpansForOneMoreRow",
       [](FootprintJob& j) {
         // Both values rise together: 10 rows need 11 spans per item, so the block check passes
         // and the total, 2 x 3 x 11 = 66, is what exceeds the 60 spans.
         j.gridSize.y = 10;
         j.spansPerItem = 11;
       },
       2, "spans.length must be at least view count x itemsPerView x spansPerItem (66) (got 60)"},
      {"NullSpans", [](FootprintJob& j) { j.spans.buffer = nullptr; }, 2,
       "spans.buffer must not be null"},
      {"OutputPast2To31",
       [](FootprintJob& j) {
         // 2 x 32768 x 32768 is exactly 2^31, one more than a signed 32-bit integer holds. The box
         // length is 32768 - 2 so that the box check passes, and spans.length stays at 60, so the
         // expected message also requires this limit to be reported ahead of the span length.
         j.itemsPerView = 32768;
         j.spansPerItem = 32768;
         j.boxes.length = 32766;
       },
       2, "view count x itemsPerView x spansPerItem must be below 2^31 (got 2147483648)"},
  };
  return table;
}

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, NamesTheFieldAndWritesNothing) {
  const Refusal& refusal = GetParam();
  GoodJob good;
  refusal.change(good.job);
  // Marks two bytes of rowMin before the copy is taken, so that a run which clears or fills them
  // fails the memcmp below.
  std::memset(&good.job.rowMin, 0x3c, 2);
  const FootprintJob before = good.job;

  EXPECT_EQ(ValidateJob(good.job, refusal.viewCount), refusal.message);

  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const RunReport report = runtime.Run(good.job, refusal.viewCount);
  EXPECT_EQ(report.status, RunStatus::Refused);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.message, refusal.message);
  EXPECT_TRUE(report.workerRecords.empty());
  // ASSERT stops at the first changed word instead of reporting up to 60 failures.
  for (uint32_t word : good.spans) ASSERT_EQ(word, kPattern);
  EXPECT_EQ(std::memcmp(&before, &good.job, sizeof before), 0);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Records, Refused, ::testing::ValuesIn(Refusals()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Accepted, RecordsAtTheLimitsRun) {
  GoodJob good;
  EXPECT_EQ(ValidateJob(good.job, 2), "");

  // One view needs only the first half of the spans; the rest is not the job's.
  EXPECT_EQ(ValidateJob(good.job, 1), "");
  // 1 x 3 x 10 = 30, the exact minimum for one view.
  good.job.spans.length = 30;
  EXPECT_EQ(ValidateJob(good.job, 1), "");

  // All lights: no box buffer is needed.
  good.job.lights.length = 3;
  // Growing the vector may move its storage, so the job's pointer is refreshed afterwards.
  good.lights.resize(3);
  good.job.lights.buffer = good.lights.data();
  good.job.boxes = ArrayDescriptor{};
  EXPECT_EQ(ValidateJob(good.job, 1), "");

  // The largest grid, with spare elements past row rows - 1.
  FootprintJob big = good.job;
  // 32767 rows require 32768 spans, so 32770 leaves two more than the minimum.
  std::vector<RowSpan> spans(32770);
  big.itemsPerView = 1;
  // The one light left is the first of GoodJob's, whose kind the job skips, so no row should be
  // covered.
  big.lights.length = 1;
  big.gridSize = {32767, 32767};
  big.spansPerItem = 32770;
  big.spans.buffer = spans.data();
  big.spans.length = 32770;
  EXPECT_EQ(ValidateJob(big, 1), "");
  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  EXPECT_TRUE(runtime.Run(big, 1).ok());
  // Checks the whole block, spare elements included: a skipped item must still read as empty
  // everywhere.
  for (RowSpan s : spans) {
    ASSERT_EQ(s.first, kEmptyFirst);
    ASSERT_EQ(s.last, kEmptyLast);
  }
}

}  // namespace
}  // namespace footprint::runtime
