// The driver of the shipped library, seen from the host: which routine each job index reaches,
// which record bytes matter, and which span elements a block may hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "integration/reference_run.h"
#include "support/box_examples.h"
#include "support/light_examples.h"
#include "tools/check/pinned_random.h"

namespace footprint::testing {
namespace {

using runtime::Runtime;
using runtime::RuntimeOptions;

// Five items per view, three of them lights: two of kinds the job skips, then a sphere; then
// two boxes. Every block has two spare elements after its rows.
struct DispatchJob {
  static constexpr int32_t kItemsPerView = 5;
  static constexpr int32_t kSpare = 2;
  ReferenceJob r;

  explicit DispatchJob(bool orthographic) : r(orthographic) {
    r.lights = {MakeLight(1, {0, 0, -10}, 2, {0, 0, -1}, 40),
                MakeLight(3, {0, 0, -10}, 2, {0, 0, -1}, 40),
                Named(PerspectiveSphereExamples(), "Ahead").light};
    r.boxes = {Named(HandWorkedBoxExamples(), "in front of the camera").box,
               Named(HandWorkedBoxExamples(), "a single point").box};
    PrepareRun(r, 2, kSpare);
  }
};

// The blocks each item must give. The sphere of range 2 at depth 10 is a disc of view-plane
// radius about 0.2 in perspective; seen orthographically, its radius of 2 covers the whole
// view-plane square -1..1, beyond every edge. The point box sits at view-plane (0.15, -0.1) in
// perspective and at (0.3, -0.2), grid (10.4, 3.6), orthographically.
std::vector<std::vector<RowSpan>> ExpectedItems(bool orthographic, int32_t spansPerItem) {
  const ExpectedBlock skipped{kEmptySpan, {}};
  const ExpectedBlock sphere = orthographic ? ExpectedBlock{{0, 8}, SameRows(0, 8, {-1, 16})}
                                            : Named(PerspectiveSphereExamples(), "Ahead").expected;
  const ExpectedBlock box =
      Named(HandWorkedBoxExamples(),
            orthographic ? "in front of the camera, orthographic" : "in front of the camera")
          .expected;
  const ExpectedBlock point = orthographic
                                  ? BlockFromRow({3, 3}, 3, {{10, 10}})
                                  : Named(HandWorkedBoxExamples(), "a single point").expected;
  std::vector<std::vector<RowSpan>> blocks;
  for (const ExpectedBlock& e : {skipped, skipped, sphere, box, point}) {
    blocks.push_back(ExpandBlock(e, spansPerItem));
  }
  return blocks;
}

// Index v x 5 + i is item i of view v: items 0 to 2 reach a light routine, chosen by the
// projection, and items 3 and 4 reach the box routine with box elements 0 and 1 under both.
// The two skipped kinds leave their whole block, element 0 and the spare elements included,
// as the reset left it, and the spare elements stay empty in every block.
TEST(Dispatch, EachIndexReachesItsItemsRoutine) {
  for (const bool orthographic : {false, true}) {
    SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
    DispatchJob d(orthographic);
    const std::vector<std::vector<RowSpan>> expected =
        ExpectedItems(orthographic, d.r.job.spansPerItem);
    const std::vector<std::vector<RowSpan>> other =
        ExpectedItems(!orthographic, d.r.job.spansPerItem);
    // The light and box chosen here tell the projections apart.
    ASSERT_NE(expected[2], other[2]);
    ASSERT_NE(expected[3], other[3]);

    Runtime runtime(FOOTPRINT_LIBRARY_PATH,
                    RuntimeOptions{.threads = 2, .batchSize = 1, .recordCalls = true});
    RunUntilBothWorkersTakePart(runtime, d.r, [&](const runtime::RunReport& report) {
      ASSERT_TRUE(report.ok()) << runtime::ToString(report.status) << ": " << report.message;
      // Index 7 is view 1, item 2: the sphere; index 8 is view 1, item 3: box element 0.
      EXPECT_EQ(BlockAt(d.r, 7), expected[2]);
      EXPECT_EQ(BlockAt(d.r, 8), expected[3]);
      for (int32_t index = 0; index < 2 * DispatchJob::kItemsPerView; ++index) {
        EXPECT_EQ(BlockAt(d.r, index),
                  expected[static_cast<size_t>(index % DispatchJob::kItemsPerView)])
            << "index " << index;
      }
      const uint32_t* words = reinterpret_cast<const uint32_t*>(d.r.spans.data());
      for (int32_t index : {0, 1, 5, 6}) {
        for (int32_t n = 0; n < d.r.job.spansPerItem; ++n) {
          EXPECT_EQ(words[index * d.r.job.spansPerItem + n], kEmptySpanWord)
              << "index " << index << " element " << n;
        }
      }
      EXPECT_TRUE(TailUntouched(d.r));
    });
  }
}

// Fills `size` bytes at `offset` of `object` with bytes from `random`.
template <typename T>
void Scribble(T& object, size_t offset, size_t size, tools::PinnedRandom& random) {
  auto* bytes = reinterpret_cast<unsigned char*>(&object);
  for (size_t n = 0; n < size; ++n) bytes[offset + n] = static_cast<unsigned char>(random.Bits());
}

void ScribbleUnreadDescriptorFields(ArrayDescriptor& d, tools::PinnedRandom& random) {
  Scribble(d, offsetof(ArrayDescriptor, minIndex), 4 + 4 + 4 + 16 + 4 + 4, random);
}

// Every byte the job does not read, and the scratch fields it overwrites before reading, hold
// random bytes: the reserved word at 296, the record's padding, the descriptors' unused fields
// and padding, the scratch fields and the host's bytes of every light and box. The projection
// flag holds another non-zero byte than 1. The spans come out byte for byte as from a clean
// record.
TEST(Dispatch, UnreadBytesAndScratchFieldsDoNotMatter) {
  tools::PinnedRandom random(296u);
  for (const bool orthographic : {false, true}) {
    SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
    DispatchJob clean(orthographic);
    DispatchJob dirty(orthographic);

    FootprintJob& job = dirty.r.job;
    ScribbleUnreadDescriptorFields(job.lights, random);
    ScribbleUnreadDescriptorFields(job.boxes, random);
    ScribbleUnreadDescriptorFields(job.spans, random);
    Scribble(job, offsetof(FootprintJob, padding0), sizeof job.padding0, random);
    Scribble(job, offsetof(FootprintJob, reserved), sizeof job.reserved, random);
    Scribble(job, offsetof(FootprintJob, padding1), sizeof job.padding1, random);
    Scribble(job, offsetof(FootprintJob, rowMin),
             sizeof(FootprintJob) - offsetof(FootprintJob, rowMin), random);
    if (orthographic) job.orthographic = 0xa5;
    for (LightRecord& light : dirty.r.lights) {
      Scribble(light, offsetof(LightRecord, hostBytes0), sizeof light.hostBytes0, random);
      Scribble(light, offsetof(LightRecord, hostBytes1), sizeof light.hostBytes1, random);
      Scribble(light, offsetof(LightRecord, hostBytes2), sizeof light.hostBytes2, random);
      Scribble(light, offsetof(LightRecord, hostBytes3), sizeof light.hostBytes3, random);
    }
    for (BoxRecord& box : dirty.r.boxes) {
      Scribble(box, offsetof(BoxRecord, hostBytes), sizeof box.hostBytes, random);
      // Read only when the record asks for the box's rotation, which it does not.
      Scribble(box, offsetof(BoxRecord, localToWorld), sizeof box.localToWorld, random);
    }

    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 1});
    const runtime::RunReport cleanReport = runtime.Run(clean.r.job, 2);
    const runtime::RunReport dirtyReport = runtime.Run(dirty.r.job, 2);
    ASSERT_TRUE(cleanReport.ok()) << cleanReport.message;
    ASSERT_TRUE(dirtyReport.ok()) << dirtyReport.message;
    ASSERT_EQ(clean.r.spans.size(), dirty.r.spans.size());
    EXPECT_EQ(std::memcmp(clean.r.spans.data(), dirty.r.spans.data(),
                          clean.r.spans.size() * sizeof(RowSpan)),
              0);
    const std::vector<std::vector<RowSpan>> expected =
        ExpectedItems(orthographic, clean.r.job.spansPerItem);
    for (int32_t index = 0; index < 2 * DispatchJob::kItemsPerView; ++index) {
      EXPECT_EQ(BlockAt(clean.r, index),
                expected[static_cast<size_t>(index % DispatchJob::kItemsPerView)])
          << "index " << index;
    }
  }
}

}  // namespace
}  // namespace footprint::testing
