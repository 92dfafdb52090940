// Tile and cluster lists against a conversion written out cell by cell, on random scenes of every
// kind of item, with items off screen, behind the camera and of kinds the job skips.
#include "footprint/tile_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/random_items.h"

namespace footprint::runtime {
namespace {

// A full-HD screen in 8-pixel tiles (240 x 135): with a few hundred items the conversion is
// large enough to go to the workers.
Scene RandomScene(uint32_t seed, Projection projection, int views, int lights, int boxes) {
  // Some items behind the camera at z 10; cones of 12.4 to 118 degrees.
  const testing::ItemRanges ranges{{-30, -30, -90}, {30, 30, 15}, 0.2f, 9.0f, 12.4f, 118.0f};
  testing::RandomItems random(seed);
  Scene scene;
  Camera& camera = scene.camera;
  camera.projection = projection;
  camera.verticalFovDegrees = 60.0f;
  camera.viewHeight = 40.0f;
  camera.nearPlane = 0.5f;
  camera.farPlane = 80.0f;
  camera.screenWidth = 1920;
  camera.screenHeight = 1080;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
  camera.views = {View::FromPose({-0.5f, 1.0f, 10.0f}, {0, 0.02f, 0, 1})};
  if (views == 2) camera.views.push_back(View::FromPose({0.5f, 1.0f, 10.0f}, {0, -0.02f, 0, 1}));
  for (int n = 0; n < lights; ++n) {
    const uint32_t k = random.Below(10);
    const int32_t kind = k < 5 ? kLightSphere : (k < 9 ? kLightCone : 1);  // one in ten skipped
    scene.lights.push_back(random.Light(kind, ranges));
  }
  for (int n = 0; n < boxes; ++n) scene.boxes.push_back(random.Box(ranges, true));
  return scene;
}

// Per tile, row-major from the bottom row, the items whose span covers it: every row span of
// every block, cut to the grid's columns, walked cell by cell.
std::vector<std::vector<uint32_t>> ReferenceTiles(const SceneResult& r, int32_t view) {
  std::vector<std::vector<uint32_t>> tiles(static_cast<size_t>(r.columns) * r.rows);
  for (int32_t item = 0; item < r.itemCount; ++item) {
    for (int32_t row = 0; row < r.rows; ++row) {
      const RowSpan s = r.Row(view, item, row);
      for (int32_t c = std::max<int32_t>(s.first, 0); c <= std::min<int32_t>(s.last, r.columns - 1);
           ++c) {
        tiles[static_cast<size_t>(row) * r.columns + c].push_back(static_cast<uint32_t>(item));
      }
    }
  }
  return tiles;
}

std::vector<std::vector<uint32_t>> TilesOf(const TileLists& lists) {
  std::vector<std::vector<uint32_t>> tiles;
  for (int32_t row = 0; row < lists.rows; ++row) {
    for (int32_t c = 0; c < lists.columns; ++c) {
      const auto t = lists.Tile(c, row);
      tiles.emplace_back(t.begin(), t.end());
    }
  }
  return tiles;
}

std::vector<std::vector<uint32_t>> TilesOf(const TileMasks& masks) {
  std::vector<std::vector<uint32_t>> tiles;
  for (int32_t row = 0; row < masks.rows; ++row) {
    for (int32_t c = 0; c < masks.columns; ++c) {
      tiles.emplace_back();
      for (int32_t item = 0; item < masks.itemCount; ++item) {
        if (masks.Contains(c, row, item)) tiles.back().push_back(static_cast<uint32_t>(item));
      }
    }
  }
  return tiles;
}

struct SceneCase {
  uint32_t seed;
  Projection projection;
  int views;
};

const SceneCase kScenes[] = {
    {1, Projection::Perspective, 1},
    {2, Projection::Perspective, 2},
    {3, Projection::Orthographic, 1},
    {4, Projection::Orthographic, 2},
};

TEST(TileLists, EqualTheCellByCellConversionOnRandomScenes) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const SceneResult result =
        runtime.RunScene(RandomScene(c.seed, c.projection, c.views, 240, 80));
    ASSERT_TRUE(result.ok()) << result.report.message;
    for (int32_t v = 0; v < result.viewCount; ++v) {
      const auto expected = ReferenceTiles(result, v);
      const TileLists lists = BuildTileLists(runtime, result.Blocks(), v);
      ASSERT_EQ(lists.offsets.size(), expected.size() + 1);
      EXPECT_EQ(lists.offsets.front(), 0u);
      EXPECT_EQ(lists.offsets.back(), lists.items.size());
      EXPECT_EQ(TilesOf(lists), expected);
      const TileMasks masks = BuildTileMasks(runtime, result.Blocks(), v);
      EXPECT_EQ(masks.wordsPerTile, (result.itemCount + 31) / 32);
      EXPECT_EQ(TilesOf(masks), expected);
    }
  }
}

// Popcount of each tile's mask is its list length, and no bit is set past the last item.
TEST(TileLists, MasksAndOffsetsAgree) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  // 75 items: the last mask word of each tile is partly used.
  const SceneResult result = runtime.RunScene(RandomScene(7, Projection::Perspective, 1, 60, 15));
  ASSERT_TRUE(result.ok()) << result.report.message;
  const TileLists lists = BuildTileLists(runtime, result.Blocks(), 0);
  const TileMasks masks = BuildTileMasks(runtime, result.Blocks(), 0);
  ASSERT_EQ(masks.wordsPerTile, 3);
  ASSERT_EQ(masks.words.size(), size_t{3} * result.columns * result.rows);
  size_t nonEmpty = 0;
  for (size_t t = 0; t + 1 < lists.offsets.size(); ++t) {
    int bits = 0;
    for (int w = 0; w < 3; ++w) bits += std::popcount(masks.words[t * 3 + w]);
    EXPECT_EQ(static_cast<uint32_t>(bits), lists.offsets[t + 1] - lists.offsets[t]) << "tile " << t;
    EXPECT_EQ(masks.words[t * 3 + 2] >> (75 - 64), 0u) << "tile " << t;
    nonEmpty += bits > 0 ? 1 : 0;
  }
  EXPECT_GT(nonEmpty, 100u);
}

// The counts per tile are the lengths of the tile lists, over the whole grid and over a range of
// rows that starts and ends inside bands; a visit that throws leaves the next count (and the
// next lists) as they would be; rows outside the grid are refused.
TEST(TileLists, CountsAreTheListsLengths) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
  const SceneResult result =
      runtime.RunScene(RandomScene(31, Projection::Perspective, 2, 300, 100));
  ASSERT_TRUE(result.ok());
  const TileLists lists = BuildTileLists(runtime, result.Blocks(), 1);
  auto countsOf = [&](int32_t first, int32_t last) {
    std::vector<uint32_t> counts;
    int32_t expectedRow = first;
    VisitTileCounts(result.Blocks(), 1, first, last, [&](int32_t row, const uint32_t* c) {
      EXPECT_EQ(row, expectedRow++);
      counts.insert(counts.end(), c, c + result.columns);
    });
    EXPECT_EQ(expectedRow, last + 1);
    return counts;
  };
  auto lengths = [&](int32_t first, int32_t last) {
    std::vector<uint32_t> out;
    for (size_t t = size_t(first) * result.columns; t < size_t(last + 1) * result.columns; ++t) {
      out.push_back(lists.offsets[t + 1] - lists.offsets[t]);
    }
    return out;
  };
  EXPECT_EQ(countsOf(0, result.rows - 1), lengths(0, result.rows - 1));
  EXPECT_EQ(countsOf(37, 90), lengths(37, 90));
  EXPECT_THROW(VisitTileCounts(result.Blocks(), 1, 0, result.rows - 1,
                               [](int32_t row, const uint32_t*) {
                                 if (row == 20) throw std::runtime_error("stop");
                               }),
               std::runtime_error);
  EXPECT_EQ(countsOf(0, result.rows - 1), lengths(0, result.rows - 1));
  EXPECT_EQ(BuildTileLists(runtime, result.Blocks(), 1), lists);
  for (const auto& [first, last] : {std::pair{-1, 3}, std::pair{5, 4}, std::pair{0, 135}}) {
    EXPECT_THROW(VisitTileCounts(result.Blocks(), 1, first, last, [](int32_t, const uint32_t*) {}),
                 std::invalid_argument)
        << first << " to " << last;
  }
}

TEST(TileLists, ItemsThatCoverNoTileAppearNowhere) {
  Scene scene = RandomScene(11, Projection::Perspective, 1, 20, 5);
  // Looking straight along -z: at depth 20 the screen spans x from -20.53 to 20.53 around the
  // camera, and a ball of radius 1 at x = 22.5 (camera-relative) stays 3 tiles beyond the edge.
  scene.camera.views = {View::FromPose({0, 1, 10}, {0, 0, 0, 1})};
  const int32_t first = static_cast<int32_t>(scene.lights.size());
  // Behind the camera, beyond the far plane, a skipped kind, and two just past the left and the
  // right edge of the screen, whose row spans hold only column -1 or `columns`.
  scene.lights.push_back({.kind = kLightSphere, .position = {0, 1, 20}, .range = 2});
  scene.lights.push_back({.kind = kLightSphere, .position = {0, 1, -200}, .range = 5});
  scene.lights.push_back({.kind = 3, .position = {0, 1, -10}, .range = 5});
  scene.lights.push_back({.kind = kLightSphere, .position = {-22.5f, 1, -10}, .range = 1});
  scene.lights.push_back({.kind = kLightSphere, .position = {22.5f, 1, -10}, .range = 1});
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const SceneResult result = runtime.RunScene(scene);
  ASSERT_TRUE(result.ok()) << result.report.message;
  bool edgeSpans[2] = {false, false};
  for (int32_t r = 0; r < result.rows; ++r) {
    const RowSpan left = result.Row(0, first + 3, r), right = result.Row(0, first + 4, r);
    ASSERT_TRUE(left.first > left.last || (left.first == -1 && left.last == -1)) << r;
    ASSERT_TRUE(right.first > right.last ||
                (right.first == result.columns && right.last == result.columns))
        << r;
    edgeSpans[0] = edgeSpans[0] || left.first == -1;
    edgeSpans[1] = edgeSpans[1] || right.first == result.columns;
  }
  ASSERT_TRUE(edgeSpans[0] && edgeSpans[1]) << "the edge items should reach the edge columns";

  const TileLists lists = BuildTileLists(runtime, result.Blocks(), 0);
  const TileMasks masks = BuildTileMasks(runtime, result.Blocks(), 0);
  ASSERT_FALSE(lists.items.empty());
  for (int32_t item = first; item < first + 5; ++item) {
    SCOPED_TRACE("item " + std::to_string(item));
    EXPECT_EQ(std::count(lists.items.begin(), lists.items.end(), static_cast<uint32_t>(item)), 0);
    for (int32_t r = 0; r < masks.rows; ++r) {
      for (int32_t c = 0; c < masks.columns; ++c) ASSERT_FALSE(masks.Contains(c, r, item));
    }
  }
}

// Lists, masks and clusters are the same bits on one thread and on two, and from a scene checked
// beforehand.
TEST(TileLists, SameOnOneAndTwoThreads) {
  const Scene scene = RandomScene(5, Projection::Perspective, 2, 300, 100);
  Runtime one(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
  Runtime two(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const SceneResult a = one.RunScene(scene);
  const SceneResult b = two.RunScene(scene);
  ASSERT_TRUE(a.ok() && b.ok());
  for (int32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(BuildTileLists(one, a.Blocks(), v), BuildTileLists(two, b.Blocks(), v));
    EXPECT_EQ(BuildTileMasks(one, a.Blocks(), v), BuildTileMasks(two, b.Blocks(), v));
  }
  ClusterOptions options{.slices = 4, .masks = true};
  const ClusterResult ca = RunClusters(one, scene, options);
  const ClusterResult cb = RunClusters(two, scene, options);
  ASSERT_TRUE(ca.ok() && cb.ok());
  EXPECT_EQ(ca.lists, cb.lists);
  EXPECT_EQ(ca.masks, cb.masks);
  // The same from a scene checked beforehand, which the run does not check again.
  const ValidScene valid(scene);
  const ClusterResult cv = RunClusters(two, valid, options);
  ASSERT_TRUE(cv.ok());
  EXPECT_EQ(cv.lists, ca.lists);
  EXPECT_EQ(PlanClusters(valid, options).items, PlanClusters(scene, options).items);
}

// The spans of a raw record, with blocks longer than rows + 1, read through its layout.
TEST(TileLists, ReadARawRunThroughItsLayout) {
  const Scene scene = RandomScene(9, Projection::Orthographic, 2, 40, 20);
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const SceneResult result = runtime.RunScene(scene);
  ASSERT_TRUE(result.ok());

  SceneJob built = BuildSceneJob(scene);
  built.job.spansPerItem = built.job.gridSize.y + 3;
  built.spans.assign(size_t{2} * built.job.itemsPerView * built.job.spansPerItem, kEmptySpan);
  built.Bind();
  ASSERT_TRUE(runtime.Run(built.job, 2).ok());
  for (int32_t v = 0; v < 2; ++v) {
    EXPECT_EQ(BuildTileLists(runtime, SpanView(built.spans, LayoutOf(built.job, 2)), v),
              BuildTileLists(runtime, result.Blocks(), v));
    EXPECT_EQ(BuildTileMasks(runtime, SpanView(built.spans, LayoutOf(built.job, 2)), v),
              BuildTileMasks(runtime, result.Blocks(), v));
  }
}

// A band keeps at most 65,536 of the spans it reads for placing its items; one of more reads its
// blocks again. 9,000 items each crossing all 8 rows of a 64-column grid (one band) give 72,000
// spans, some running past either edge, against the cell-by-cell walk, on one thread and on two.
TEST(TileLists, ABandOfMoreSpansThanItKeepsReadsItsBlocksAgain) {
  const SpanLayout layout{.views = 1, .items = 9000, .columns = 64, .rows = 8, .spansPerItem = 9};
  std::vector<RowSpan> spans(static_cast<size_t>(layout.Elements()));
  std::vector<std::vector<uint32_t>> reference(size_t{64} * 8);
  for (int32_t item = 0; item < layout.items; ++item) {
    RowSpan* block = spans.data() + static_cast<size_t>(item) * 9;
    block[0] = {0, 7};
    for (int32_t row = 0; row < 8; ++row) {
      const int32_t first = (item * 7 + row * 3) % 70 - 2;  // -2 ... 67: some past the edges
      const int32_t last = first + (item + row) % 5;
      block[1 + row] = {static_cast<int16_t>(first), static_cast<int16_t>(last)};
      for (int32_t c = std::max(first, 0); c <= std::min(last, 63); ++c) {
        reference[static_cast<size_t>(row) * 64 + c].push_back(static_cast<uint32_t>(item));
      }
    }
  }
  for (int threads : {1, 2}) {
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads});
    EXPECT_EQ(TilesOf(BuildTileLists(runtime, SpanView(spans, layout), 0)), reference)
        << threads << " threads";
  }
}

// Storage left by another scene (more items, more entries, more slices, or fewer) is
// overwritten whole, on one thread (where the bands fill the items left from before, and count
// the rest when those run short partway) and on two.
TEST(TileLists, ReusedStorageGivesWhatFreshStorageGives) {
  for (int threads : {1, 2}) {
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = threads});
    const SceneResult big = runtime.RunScene(RandomScene(21, Projection::Perspective, 2, 300, 100));
    const SceneResult small = runtime.RunScene(RandomScene(22, Projection::Perspective, 2, 40, 10));
    ASSERT_TRUE(big.ok() && small.ok());
    const SceneResult* orders[2][2] = {{&big, &small}, {&small, &big}};
    for (const auto& order : orders) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " +
                   (order[0] == &big ? "big then small" : "small then big"));
      TileLists lists;
      TileMasks masks;
      BuildTileLists(runtime, order[0]->Blocks(), 0, lists);
      BuildTileMasks(runtime, order[0]->Blocks(), 0, masks);
      BuildTileLists(runtime, order[1]->Blocks(), 1, lists);
      BuildTileMasks(runtime, order[1]->Blocks(), 1, masks);
      EXPECT_EQ(lists, BuildTileLists(runtime, order[1]->Blocks(), 1));
      EXPECT_EQ(masks, BuildTileMasks(runtime, order[1]->Blocks(), 1));
    }
  }

  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const Scene smallScene = RandomScene(22, Projection::Perspective, 2, 40, 10);
  ClusterResult clusters;
  RunClusters(runtime, RandomScene(21, Projection::Perspective, 2, 300, 100),
              {.slices = 6, .masks = true}, clusters);
  ASSERT_TRUE(clusters.ok());
  RunClusters(runtime, smallScene, {.slices = 3}, clusters);
  const ClusterResult fresh = RunClusters(runtime, smallScene, {.slices = 3});
  ASSERT_TRUE(clusters.ok() && fresh.ok());
  EXPECT_EQ(clusters.boundaries, fresh.boundaries);
  EXPECT_EQ(clusters.lists, fresh.lists);
  EXPECT_TRUE(clusters.masks.empty());
  RunClusters(runtime, smallScene, {.slices = 0}, clusters);
  EXPECT_EQ(clusters.report.status, RunStatus::Refused);
  EXPECT_TRUE(clusters.lists.empty());
  EXPECT_EQ(clusters.slices(), 0);
}

TEST(TileLists, SceneWithoutItemsGivesEmptyTiles) {
  Scene scene = RandomScene(1, Projection::Perspective, 1, 0, 0);
  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  const SceneResult result = runtime.RunScene(scene);
  ASSERT_TRUE(result.ok());
  const TileLists lists = BuildTileLists(runtime, result.Blocks(), 0);
  EXPECT_EQ(lists.offsets, std::vector<uint32_t>(240 * 135 + 1, 0));
  EXPECT_TRUE(lists.items.empty());
  const TileMasks masks = BuildTileMasks(runtime, result.Blocks(), 0);
  EXPECT_EQ(masks.wordsPerTile, 0);
  EXPECT_TRUE(masks.words.empty());
}

TEST(TileLists, RefuseImpossibleLayoutsNamingTheValue) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  const std::vector<RowSpan> spans(2 * 3 * 5, kEmptySpan);
  const SpanLayout good{.views = 2, .items = 3, .columns = 4, .rows = 4, .spansPerItem = 5};
  EXPECT_NO_THROW(BuildTileLists(runtime, SpanView(spans, good), 1));
  struct Case {
    SpanLayout layout;
    std::string message;
  };
  const Case cases[] = {
      {{3, 3, 4, 4, 5}, "the view count must be 1 or 2 (got 3)"},
      {{2, 3, 0, 4, 5}, "gridSize.x (columns) must be between 1 and 32767 (got 0)"},
      {{2, 3, 4, 32768, 5}, "gridSize.y (rows) must be between 1 and 32767 (got 32768)"},
      {{2, -1, 4, 4, 5}, "itemsPerView must not be negative (got -1)"},
      {{2, 3, 4, 4, 4}, "spansPerItem must be at least rows + 1 (5) (got 4)"},
      {{2, 3, 4, 4, 6}, "the span array holds 30 elements; the layout needs 36"},
      {{2, 1 << 30, 4, 4, 5}, "must be below 2^31 (got 10737418240)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      SpanView view(spans, c.layout);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  for (int32_t view : {2, -1}) {
    try {
      BuildTileMasks(runtime, SpanView(spans, good), view);
      ADD_FAILURE() << "accepted view " << view;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "view must be 0 to 1 (got " + std::to_string(view) + ")");
    }
    EXPECT_THROW(BuildTileLists(runtime, SpanView(spans, good), view), std::invalid_argument);
  }

  SceneResult refused;
  refused.report.status = RunStatus::Refused;
  EXPECT_THROW(refused.Blocks(), std::invalid_argument);
}

TEST(ClusterLists, OneSliceOverTheDepthRangeEqualsTheTileLists) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const Scene scene = RandomScene(c.seed, c.projection, c.views, 120, 40);
    const SceneResult whole = runtime.RunScene(scene);
    ASSERT_TRUE(whole.ok());
    const ClusterResult clusters = RunClusters(runtime, scene, {.slices = 1, .masks = true});
    ASSERT_TRUE(clusters.ok()) << clusters.report.message;
    EXPECT_EQ(clusters.boundaries, (std::vector<float>{0.5f, 80.0f}));
    for (int32_t v = 0; v < whole.viewCount; ++v) {
      EXPECT_EQ(clusters.Lists(v, 0), BuildTileLists(runtime, whole.Blocks(), v));
      EXPECT_EQ(clusters.Masks(v, 0), BuildTileMasks(runtime, whole.Blocks(), v));
    }
  }
}

// Each slice clips the items to a part of the depth range, which can only take cells away.
TEST(ClusterLists, EveryItemOfASliceIsInTheWholeRangeList) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const Scene scene = RandomScene(c.seed, c.projection, c.views, 200, 60);
    const SceneResult whole = runtime.RunScene(scene);
    ASSERT_TRUE(whole.ok());
    const ClusterResult clusters = RunClusters(runtime, scene, {.slices = 8});
    ASSERT_TRUE(clusters.ok()) << clusters.report.message;
    for (int32_t v = 0; v < whole.viewCount; ++v) {
      const auto all = TilesOf(BuildTileLists(runtime, whole.Blocks(), v));
      size_t listed = 0;
      for (int32_t s = 0; s < clusters.slices(); ++s) {
        const auto slice = TilesOf(clusters.Lists(v, s));
        for (size_t t = 0; t < all.size(); ++t) {
          listed += slice[t].size();
          for (uint32_t item : slice[t]) {
            ASSERT_TRUE(std::binary_search(all[t].begin(), all[t].end(), item))
                << "view " << v << ", slice " << s << ", tile " << t << ", item " << item;
          }
        }
      }
      EXPECT_GT(listed, 1000u);
    }
  }
}

// The clustered run skips items that cannot reach a slice; whatever it skips, every slice's lists
// and masks must be those of the whole scene run with the slice's near and far planes. Scenes
// of every projection and view count, with some boxes unrotated beside rotated ones, items
// whose balls end just at a boundary, and slice counts from 1 to 40.
TEST(ClusterLists, EachSliceEqualsARunOfEveryItemWithTheSlicesDepths) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  tools::PinnedRandom random(2024);
  for (uint32_t seed = 100; seed < 116; ++seed) {
    const SceneCase& c = kScenes[seed % 4];
    Scene scene = RandomScene(seed, c.projection, c.views, 60, 30);
    for (size_t n = 0; n < scene.boxes.size(); n += 3) {
      scene.boxes[n].rotationKind = Box::Rotation::None;
    }
    ClusterOptions options{.slices = 1 + static_cast<int32_t>(random.Below(40)), .masks = true};
    if (c.projection == Projection::Orthographic && seed % 8 == 3) {
      scene.camera.nearPlane = -20.0f;  // an orthographic camera may look behind itself
    }
    const std::vector<float> b =
        SliceBoundaries(scene.camera.nearPlane, scene.camera.farPlane, options.slices);
    // Spheres whose nearest or farthest point lies on a boundary, seen from the first view.
    for (size_t k = 1; k + 1 < b.size(); k += 2) {
      const float radius = 0.5f + 0.1f * static_cast<float>(k);
      const float depth = b[k] + (k % 4 == 1 ? radius : -radius);
      scene.lights.push_back(
          {.kind = kLightSphere, .position = {-0.5f, 1.0f, 10.0f - depth}, .range = radius});
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(options.slices) +
                 " slices");
    const ClusterResult clusters = RunClusters(runtime, scene, options);
    ASSERT_TRUE(clusters.ok()) << clusters.report.message;
    ASSERT_EQ(clusters.boundaries, b);
    for (int32_t s = 0; s < clusters.slices(); ++s) {
      Scene sliced = scene;
      sliced.camera.nearPlane = b[static_cast<size_t>(s)];
      sliced.camera.farPlane = b[static_cast<size_t>(s) + 1];
      const SceneResult expected = runtime.RunScene(sliced);
      ASSERT_TRUE(expected.ok()) << expected.report.message;
      for (int32_t v = 0; v < expected.viewCount; ++v) {
        ASSERT_EQ(clusters.Lists(v, s), BuildTileLists(runtime, expected.Blocks(), v))
            << "view " << v << ", slice " << s;
        ASSERT_EQ(clusters.Masks(v, s), BuildTileMasks(runtime, expected.Blocks(), v))
            << "view " << v << ", slice " << s;
      }
    }
  }
}

// The plan runs an item for a slice only where its ball's image between the slice's depths
// comes within two tiles of the grid: spheres, cones and boxes swept across each edge of the
// grid, from inside to four tiles beyond it, at several depths, under both projections, list
// exactly what slice-by-slice runs of every item list.
TEST(ClusterLists, ItemsSweptAcrossTheGridsEdgesListWhatEveryItemsRunLists) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  for (Projection projection : {Projection::Perspective, Projection::Orthographic}) {
    Scene scene = RandomScene(1, projection, 1, 0, 0);
    scene.camera.views = {View::FromPose({0, 0, 0}, {0, 0, 0, 1})};
    const bool perspective = projection == Projection::Perspective;
    // Half the view's width and height at depth 1 (perspective) or in all (orthographic), and
    // one tile of each.
    const float halfHeight = perspective ? std::tan(30.0f * 3.14159265f / 180.0f) : 20.0f;
    const float halfWidth = halfHeight * 16.0f / 9.0f;
    const float tile = 2.0f * halfHeight / 135.0f;
    for (float depth : {3.0f, 11.0f, 37.0f}) {
      const float scale = perspective ? depth : 1.0f;
      for (int step = 0; step < 24; ++step) {
        // From the item's ball just inside the edge to four tiles beyond it.
        const float beyond = (static_cast<float>(step) / 4.0f - 1.0f) * tile * scale;
        const float radius = 0.4f + 0.05f * static_cast<float>(step % 5);
        const float x = halfWidth * scale + radius + beyond;
        const float y = halfHeight * scale + radius + beyond;
        const float3 at[4] = {{x, 0, -depth}, {-x, 0, -depth}, {0, y, -depth}, {0, -y, -depth}};
        for (int edge = 0; edge < 4; ++edge) {
          const float3 inward = {edge == 0   ? -1.0f
                                 : edge == 1 ? 1.0f
                                             : 0.0f,
                                 edge == 2   ? -1.0f
                                 : edge == 3 ? 1.0f
                                             : 0.0f,
                                 0.0f};
          switch (step % 3) {
            case 0:
              scene.lights.push_back({.kind = kLightSphere, .position = at[edge], .range = radius});
              break;
            case 1:
              scene.lights.push_back(
                  {.kind = kLightCone,
                   .position = at[edge],
                   .forward = step % 2 ? inward : float3{0, 0, -1},
                   .range = 3.0f * radius,
                   .coneAngleDegrees = 20.0f + 10.0f * static_cast<float>(step)});
              break;
            default:
              scene.boxes.push_back({.center = at[edge], .halfSize = {radius, radius, radius}});
          }
        }
      }
    }
    const ClusterResult clusters = RunClusters(runtime, scene, {.slices = 12});
    ASSERT_TRUE(clusters.ok()) << clusters.report.message;
    for (int32_t s = 0; s < clusters.slices(); ++s) {
      Scene sliced = scene;
      sliced.camera.nearPlane = clusters.boundaries[static_cast<size_t>(s)];
      sliced.camera.farPlane = clusters.boundaries[static_cast<size_t>(s) + 1];
      const SceneResult expected = runtime.RunScene(sliced);
      ASSERT_TRUE(expected.ok()) << expected.report.message;
      EXPECT_EQ(clusters.Lists(0, s), BuildTileLists(runtime, expected.Blocks(), 0))
          << (perspective ? "perspective" : "orthographic") << ", slice " << s;
    }
  }
}

TEST(ClusterLists, SliceBoundaries) {
  EXPECT_EQ(SliceBoundaries(1.0f, 16.0f, 4), (std::vector<float>{1, 2, 4, 8, 16}));
  EXPECT_EQ(SliceBoundaries(0.0f, 8.0f, 4), (std::vector<float>{0, 2, 4, 6, 8}));
  EXPECT_EQ(SliceBoundaries(-4.0f, 4.0f, 2), (std::vector<float>{-4, 0, 4}));
  EXPECT_EQ(SliceBoundaries(0.1f, 200.0f, 1), (std::vector<float>{0.1f, 200.0f}));
  const std::vector<float> b = SliceBoundaries(0.1f, 1000.0f, 32);
  ASSERT_EQ(b.size(), 33u);
  EXPECT_EQ(b.front(), 0.1f);
  EXPECT_EQ(b.back(), 1000.0f);
  EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
  EXPECT_EQ(b[16], static_cast<float>(0.1 * std::pow(10000.0, 0.5)));
  EXPECT_THROW(SliceBoundaries(1.0f, 1.0f, 4), std::invalid_argument);
  EXPECT_THROW(SliceBoundaries(1.0f, 2.0f, 0), std::invalid_argument);
}

TEST(ClusterLists, GivenBoundariesAreUsedAsTheyAre) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2});
  const Scene scene = RandomScene(3, Projection::Perspective, 1, 60, 20);
  const std::vector<float> boundaries{1.0f, 3.0f, 30.0f};
  const ClusterResult clusters = RunClusters(runtime, scene, {.boundaries = boundaries});
  ASSERT_TRUE(clusters.ok()) << clusters.report.message;
  EXPECT_EQ(clusters.boundaries, boundaries);
  ASSERT_EQ(clusters.lists.size(), 2u);
  // The second slice matches a scene whose camera spans just that slice.
  Scene sliced = scene;
  sliced.camera.nearPlane = 3.0f;
  sliced.camera.farPlane = 30.0f;
  const SceneResult expected = runtime.RunScene(sliced);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(clusters.Lists(0, 1), BuildTileLists(runtime, expected.Blocks(), 0));
  EXPECT_THROW(clusters.Masks(0, 0), std::out_of_range);
  EXPECT_THROW(clusters.Lists(0, 2), std::out_of_range);
}

TEST(ClusterLists, RefuseBadSlicesNamingTheValue) {
  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  const Scene scene = RandomScene(3, Projection::Perspective, 1, 5, 5);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    ClusterOptions options;
    std::string message;
  };
  const Case cases[] = {
      {{.slices = 0}, "cluster slices must be at least 1 (got 0)"},
      {{.boundaries = {5.0f}}, "cluster boundaries must hold at least two depths (got 1)"},
      {{.boundaries = {1.0f, nan}}, "cluster boundary 1 must be finite (got nan)"},
      {{.boundaries = {1.0f, 7.0f, 5.0f}},
       "cluster boundaries must increase: boundary 2 is 5, after 7"},
      {{.boundaries = {1.0f, 1.0f}}, "cluster boundaries must increase: boundary 1 is 1, after 1"},
      {{.boundaries = {0.0f, 5.0f}}, "cluster slice 0 (0 to 5): camera.nearPlane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ClusterResult r = RunClusters(runtime, scene, c.options);
    EXPECT_EQ(r.report.status, RunStatus::Refused);
    EXPECT_NE(r.report.message.find(c.message), std::string::npos) << r.report.message;
    EXPECT_TRUE(r.lists.empty());
    EXPECT_EQ(r.slices(), 0);
  }
  Scene bad = scene;
  bad.camera.tileWidth = 0;
  EXPECT_EQ(RunClusters(runtime, bad).report.status, RunStatus::Refused);
}

}  // namespace
}  // namespace footprint::runtime
