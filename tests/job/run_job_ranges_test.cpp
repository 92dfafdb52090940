#include "job/run_job_ranges.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/host_services.h"
#include "support/reference_job.h"

namespace footprint {
namespace {

// A scripted range service: hands out the listed [begin, end) pairs in order, then false.
struct ScriptedRanges {
  explicit ScriptedRanges(std::vector<std::pair<int32_t, int32_t>> list = {})
      : ranges(std::move(list)) {}
  std::vector<std::pair<int32_t, int32_t>> ranges;
  size_t next = 0;
  int calls = 0;
  // What begin and end held when each call was made.
  std::vector<std::pair<int32_t, int32_t>> seen;
};

extern "C" uint8_t ScriptedGetWorkRange(void* ranges, int32_t, int32_t* begin, int32_t* end) {
  auto* script = static_cast<ScriptedRanges*>(ranges);
  ++script->calls;
  script->seen.emplace_back(*begin, *end);
  if (script->next == script->ranges.size()) return 0;
  *begin = script->ranges[script->next].first;
  *end = script->ranges[script->next].second;
  ++script->next;
  return 1;
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gHost;
    gHost.getWorkRange = &ScriptedGetWorkRange;
  }
  void TearDown() override { gHost = saved_; }

  HostServices saved_{};
};

// A two-view job of `items` lights per view on the reference grid, all of a kind the routines
// skip, so that what the driver alone writes is visible. (Which routine an item reaches is
// tested through the shipped library, where every routine has its host.)
testing::ReferenceJob TwoViewJob(int32_t items, int32_t spansPerItem) {
  const int32_t lights = items;
  testing::ReferenceJob r;
  r.job.itemsPerView = items;
  r.job.spansPerItem = spansPerItem;
  r.lights.assign(static_cast<size_t>(lights), testing::MakeLight(1, {0, 0, -5}, 1));
  r.boxes.resize(static_cast<size_t>(items - lights));
  r.spans.assign(static_cast<size_t>(2 * items * spansPerItem), RowSpan{1, 2});
  r.Bind();
  return r;
}

TEST_F(Driver, NoRangeWritesNothing) {
  testing::ReferenceJob r = TwoViewJob(5, 10);
  r.job.rowMin = 11;
  r.job.rowMax = 12;
  r.job.spanBase = 13;
  r.job.viewIndex = 14;
  FootprintJob before = r.job;
  ScriptedRanges script;
  RunJobRanges(r.job, &script, 0);
  EXPECT_EQ(script.calls, 1);
  EXPECT_EQ(std::memcmp(&before, &r.job, sizeof before), 0);
  for (const RowSpan& s : r.spans) EXPECT_EQ(s, (RowSpan{1, 2}));
}

TEST_F(Driver, EmptyAndReversedRangesProcessNothingAndAskAgain) {
  testing::ReferenceJob r = TwoViewJob(5, 10);
  ScriptedRanges script({{4, 4}, {6, 2}, {9, 10}});
  RunJobRanges(r.job, &script, 0);
  EXPECT_EQ(script.calls, 4);
  // begin and end start at 0 and then keep the previous range.
  EXPECT_EQ(script.seen[0], (std::pair<int32_t, int32_t>{0, 0}));
  EXPECT_EQ(script.seen[1], (std::pair<int32_t, int32_t>{4, 4}));
  EXPECT_EQ(script.seen[3], (std::pair<int32_t, int32_t>{9, 10}));
  // Only index 9 was processed: its block is reset, every other is untouched.
  for (size_t n = 0; n < r.spans.size(); ++n) {
    const bool inBlock9 = n >= 90 && n < 100;
    EXPECT_EQ(r.spans[n], inBlock9 ? kEmptySpan : (RowSpan{1, 2})) << n;
  }
  EXPECT_EQ(r.job.viewIndex, 1);
  EXPECT_EQ(r.job.spanBase, 90);
}

TEST_F(Driver, DerivesViewItemAndBlockOfEachIndex) {
  testing::ReferenceJob r = TwoViewJob(5, 12);
  for (int32_t index : {7, 8, 0, 4}) {
    ScriptedRanges script({{index, index + 1}});
    r.job.rowMin = 5;
    r.job.rowMax = 6;
    RunJobRanges(r.job, &script, 0);
    EXPECT_EQ(r.job.viewIndex, index / 5);
    EXPECT_EQ(r.job.spanBase, index * 12);
    for (int32_t n = 0; n < 12; ++n) {
      EXPECT_EQ(r.spans[static_cast<size_t>(index * 12 + n)], kEmptySpan) << index << " " << n;
    }
  }
}

TEST_F(Driver, HostValuesInScratchFieldsAndPaddingChangeNothing) {
  testing::ReferenceJob clean = TwoViewJob(4, 12);
  testing::ReferenceJob dirty = TwoViewJob(4, 12);
  dirty.job.rowMin = -7;
  dirty.job.rowMax = 31000;
  dirty.job.spanBase = 999999;
  dirty.job.viewIndex = -3;
  dirty.job.reserved = 0xdeadbeef;
  std::memset(dirty.job.padding0, 0xa5, sizeof dirty.job.padding0);
  dirty.job.padding1 = 0x5a;
  std::memset(dirty.job.padding2, 0x77, sizeof dirty.job.padding2);
  ScriptedRanges a({{0, 8}});
  ScriptedRanges b({{0, 3}, {3, 8}});
  RunJobRanges(clean.job, &a, 0);
  RunJobRanges(dirty.job, &b, 1);
  EXPECT_EQ(clean.spans, dirty.spans);
  EXPECT_EQ(clean.job.rowMin, dirty.job.rowMin);
  EXPECT_EQ(clean.job.spanBase, dirty.job.spanBase);
  EXPECT_EQ(clean.job.viewIndex, dirty.job.viewIndex);
}

TEST_F(Driver, ResetsEveryElementOfTheBlockEvenPastTheLastRow) {
  testing::ReferenceJob r = TwoViewJob(1, 9 + 3);
  ScriptedRanges script({{0, 2}});
  RunJobRanges(r.job, &script, 0);
  for (const RowSpan& s : r.spans) EXPECT_EQ(s, kEmptySpan);
}

}  // namespace
}  // namespace footprint
