// The built-in demo run through the job library, in perspective and from above: coverage with
// structure, not a wash of lights over every cell.
#include "tools/scene/demo_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/instruction_set.h"
#include "footprint/runtime.h"
#include "tools/output/span_output.h"
#include "tools/picture/picture.h"
#include "tools/run/run_summary.h"

namespace footprint::tools {
namespace {

TEST(Demo, CoverageShowsTheStreet) {
  const runtime::Scene scene = MakeDemoScene();
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH);
  const runtime::SceneResult result = rt.RunScene(scene);
  ASSERT_TRUE(result.report.ok()) << result.report.message;
  const SpanTable table = MakeSpanTable(scene, result);
  const int64_t cells = int64_t{table.layout.columns} * table.layout.rows;
  for (int32_t view = 0; view < table.layout.views; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    // No light or box fills the screen on its own.
    for (int32_t item = 0; item < table.layout.items; ++item) {
      EXPECT_LT(CoveredCells(table.Blocks(), view, item), cells / 3) << "item " << item;
    }
    const std::vector<int32_t> counts = CoverageCounts(table.Blocks(), view);
    const auto at = [&](int32_t row, int32_t column) {
      return counts[static_cast<size_t>(row) * table.layout.columns + column];
    };
    // The sky above the middle of the street is dark.
    EXPECT_EQ(at(table.layout.rows - 1, table.layout.columns / 2), 0);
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

SpanTable RunOnThreads(const runtime::Scene& scene, int threads) {
  runtime::RuntimeOptions options;
  options.threads = threads;
  runtime::Runtime rt(FOOTPRINT_LIBRARY_PATH, options);
  const runtime::SceneResult result = rt.RunScene(scene);
  EXPECT_TRUE(result.report.ok()) << result.report.message;
  return MakeSpanTable(scene, result);
}

// The same street from straight above, its near half in view 0 and its far half in view 1.
TEST(Demo, PlanViewShowsTheStreetFromAbove) {
  const runtime::Scene scene = MakeDemoScene(DemoCamera::PlanView);
  ASSERT_EQ(scene.camera.projection, runtime::Projection::Orthographic);
  ASSERT_EQ(runtime::ValidateScene(scene), "");
  const SpanTable table = RunOnThreads(scene, 1);
  const SpanTable two = RunOnThreads(scene, 2);
  ASSERT_EQ(two.spans.size(), table.spans.size());
  EXPECT_EQ(std::memcmp(two.spans.data(), table.spans.data(), table.spans.size() * sizeof(RowSpan)),
            0);

  const int32_t lights = static_cast<int32_t>(scene.lights.size());
  const int64_t cells = int64_t{table.layout.columns} * table.layout.rows;
  for (int32_t view = 0; view < table.layout.views; ++view) {
    SCOPED_TRACE("view " + std::to_string(view));
    int32_t litLights = 0, litBoxes = 0;
    for (int32_t item = 0; item < table.layout.items; ++item) {
      const int64_t n = CoveredCells(table.Blocks(), view, item);
      EXPECT_LT(n, cells / 20) << "item " << item;
      if (n > 0) ++(item < lights ? litLights : litBoxes);
    }
    // Each half of the street has its share of lamps, windows, cars and houses.
    EXPECT_GT(litLights, 80);
    EXPECT_GT(litBoxes, 15);
    const std::vector<int32_t> counts = CoverageCounts(table.Blocks(), view);
    // The screen is wider than the street with its houses: the top and bottom rows stay dark.
    for (const int32_t row : {0, table.layout.rows - 1}) {
      for (int32_t column = 0; column < table.layout.columns; ++column) {
        EXPECT_EQ(counts[static_cast<size_t>(row) * table.layout.columns + column], 0)
            << "row " << row << " column " << column;
      }
    }
    const int64_t covered =
        std::count_if(counts.begin(), counts.end(), [](int32_t n) { return n > 0; });
    EXPECT_GT(covered, cells / 3);
    EXPECT_LT(covered, cells * 3 / 4);
    EXPECT_GE(*std::max_element(counts.begin(), counts.end()), 4);
  }
}

}  // namespace
}  // namespace footprint::tools
