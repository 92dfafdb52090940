// The list kernels of every instruction set the machine runs against the loops they stand for,
// over rows whose ends fall at every lane of a step.
#include "runtime/list_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace footprint::runtime {
namespace {

struct Form {
  const char* name;
  const ListKernels* kernels;
};

std::vector<Form> FormsThisMachineRuns() {
  std::vector<Form> forms = {{"SSE2", &kSse2ListKernels}};
  if (__builtin_cpu_supports("avx512f")) forms.push_back({"AVX-512", &kAvx512ListKernels});
  return forms;
}

// A row of differences over `width` columns, as spans leave them: +1 where one starts, -1 past
// where one ends (so its running sum, the counts, never goes below zero), plus a few large
// counts, near where 32-bit offsets wrap.
std::vector<uint32_t> RandomDifferences(std::mt19937& random, size_t width) {
  std::vector<uint32_t> row(width + 1, 0);
  for (int span = 0; span < 12; ++span) {
    size_t first = random() % width, last = random() % width;
    if (first > last) std::swap(first, last);
    const uint32_t weight = random() % 4 == 0 ? 0x10000000u : 1u;
    row[first] += weight;
    row[last + 1] -= weight;
  }
  return row;
}

TEST(ListKernels, RowOffsetsAreTheRunningSumsOfTheCountsOverEveryRowEnd) {
  std::mt19937 random(7);
  constexpr size_t kWidth = 53;
  for (int trial = 0; trial < 40; ++trial) {
    const std::vector<uint32_t> differences = RandomDifferences(random, kWidth);
    const uint32_t start = trial % 2 == 0 ? 0u : 0xfffff000u - 77u * trial;
    for (int32_t first = 0; first < 20; ++first) {
      for (int32_t last = first; last < static_cast<int32_t>(kWidth); ++last) {
        // The loop the kernels stand for.
        std::vector<uint32_t> wantRow = differences, wantOffsets(kWidth + 1, 0xdeadbeef);
        uint32_t count = 0, offset = start;
        for (int32_t c = first; c <= last; ++c) {
          count += wantRow[c];
          wantRow[c] = wantOffsets[c] = offset;
          offset += count;
        }
        for (const Form& form : FormsThisMachineRuns()) {
          std::vector<uint32_t> row = differences, offsets(kWidth + 1, 0xdeadbeef);
          const uint32_t end =
              form.kernels->rowOffsets(row.data(), offsets.data(), first, last, start);
          const std::string where = std::string(form.name) + " columns " + std::to_string(first) +
                                    " to " + std::to_string(last);
          ASSERT_EQ(end, offset) << where;
          ASSERT_EQ(row, wantRow) << where;
          ASSERT_EQ(offsets, wantOffsets) << where;  // nothing written outside the columns
        }
      }
    }
  }
}

TEST(ListKernels, PlaceItemWritesTheItemAtEachCursorAndStepsIt) {
  std::mt19937 random(11);
  constexpr int32_t kWidth = 45;
  for (int trial = 0; trial < 20; ++trial) {
    // Each column's cursor points into its own stretch of the items, as the offsets leave them.
    std::vector<uint32_t> cursors(kWidth + 1);
    uint32_t at = 3;
    for (uint32_t& cursor : cursors) {
      cursor = at;
      at += 1 + random() % 3;
    }
    for (int32_t first = 0; first < 18; ++first) {
      for (int32_t last = first; last < kWidth; ++last) {
        std::vector<uint32_t> wantCursors = cursors, wantItems(at + 4, 0);
        for (int32_t c = first; c <= last; ++c) wantItems[wantCursors[c]++] = 1234567u;
        for (const Form& form : FormsThisMachineRuns()) {
          std::vector<uint32_t> placed = cursors, items(at + 4, 0);
          form.kernels->placeItem(1234567u, placed.data(), first, last, items.data());
          const std::string where = std::string(form.name) + " columns " + std::to_string(first) +
                                    " to " + std::to_string(last);
          ASSERT_EQ(placed, wantCursors) << where;
          ASSERT_EQ(items, wantItems) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace footprint::runtime
