// The built-in demo run through the job library: a picture with structure, not a wash of lights
// over every cell.
#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/runtime.h"
#include "tools/demo_scene.h"
#include "tools/picture.h"
#include "tools/scene_run.h"
#include "tools/span_output.h"

namespace footprint::tools {
namespace {

TEST(Demo, CoverageShowsTheStreet) {
  const runtime::Scene scene = MakeDemoScene();
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH);
  const TimedRun run = RunScene(rt, scene);
  ASSERT_TRUE(run.result.report.ok()) << run.result.report.message;
  const SpanTable table = MakeSpanTable(scene, run.result);
  const int64_t cells = int64_t{table.columns} * table.rows;
  for (int32_t view = 0; view < table.viewCount; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    // No light or box fills the screen on its own.
    for (int32_t item = 0; item < table.itemCount; ++item) {
      EXPECT_LT(CoveredCells(table, view, item), cells / 3) << "item " << item;
    }
    const std::vector<int32_t> counts = CoverageCounts(table, view);
    const auto at = [&](int32_t row, int32_t column) {
      return counts[static_cast<size_t>(row) * table.columns + column];
    };
    // The sky above the middle of the street is dark.
    EXPECT_EQ(at(table.rows - 1, table.columns / 2), 0);
    // Most covered cells hold a handful of items, and lamps cluster towards the vanishing point.
    const int64_t covered =
        std::count_if(counts.begin(), counts.end(), [](int32_t n) { return n > 0; });
    const int64_t few =
        std::count_if(counts.begin(), counts.end(), [](int32_t n) { return n > 0 && n <= 15; });
    EXPECT_GT(few, covered * 9 / 10);
    EXPECT_GT(covered, cells / 2);
    EXPECT_GT(*std::max_element(counts.begin(), counts.end()), 15);
  }
}

}  // namespace
}  // namespace footprint::tools
