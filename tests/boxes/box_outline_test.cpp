#include "boxes/box_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace footprint {
namespace {

inline bool SameBits(float2 a, float2 b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Walk {
  int32_t start = 0;
  std::vector<float2> hull;
  std::vector<float2> reached;
};

// Appends the points in order, as the box routine does, and walks their outline.
Walk AppendAndWalk(const std::vector<float2>& input) {
  std::vector<float2> storage(input.size());
  ClipPointList clip{storage.data()};
  for (float2 p : input) clip.Append(p);
  EXPECT_EQ(clip.count, static_cast<int32_t>(input.size()));

  Walk w;
  w.start = clip.startIndex;
  std::vector<float2> hull(input.size(), float2{-7, -7});
  const int32_t count = WalkOutline(clip.points, clip.count, clip.startIndex, hull.data(),
                                    [&](float2 p) { w.reached.push_back(p); });
  w.hull.assign(hull.begin(), hull.begin() + count);
  return w;
}

void ExpectPoints(const std::vector<float2>& actual, const std::vector<float2>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_TRUE(SameBits(actual[i], expected[i]))
        << i << ": (" << actual[i].x << ", " << actual[i].y << ") expected (" << expected[i].x
        << ", " << expected[i].y << ")";
  }
}

const float kNaN = std::nanf("");

TEST(WalkOutline, TieRulesOnSmallPointSets) {
  struct Case {
    const char* name;
    std::vector<float2> points;
    int32_t start;
    std::vector<float2> outline;
  };
  const Case cases[] = {
      {"one point", {{0.5f, 0.25f}}, 0, {{0.5f, 0.25f}}},
      // The first step never returns to the start, so two points at one place give two
      // vertices.
      {"two equal points", {{1, 2}, {1, 2}}, 0, {{1, 2}, {1, 2}}},
      {"four equal points", {{1, 2}, {1, 2}, {1, 2}, {1, 2}}, 0, {{1, 2}, {1, 2}}},
      // On a line, the start and the farthest point.
      {"collinear", {{1, 1}, {3, 3}, {0, 0}, {2, 2}}, 2, {{0, 0}, {3, 3}}},
      {"collinear, far point first", {{3, -3}, {1, -1}, {0, 0}, {2, -2}}, 2, {{0, 0}, {3, -3}}},
      // On a vertical line the walk can run back and forth; it stops at as many vertices as
      // there are points.
      {"vertical from its end", {{0, 0}, {0, 1}, {0, 2}}, 0, {{0, 0}, {0, 2}}},
      {"vertical from its middle", {{0, 1}, {0, 0}, {0, 2}}, 0, {{0, 1}, {0, 0}, {0, 2}}},
      // Of several points with the least x the first appended starts; clockwise with y up.
      {"several least x", {{1, 0}, {0, 1}, {0, -1}, {2, 0}, {0, 0}}, 1, {{0, 1}, {2, 0}, {0, -1}}},
      {"square clockwise",
       {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}},
       0,
       {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      // A point on an edge is passed over for the farther end of that edge.
      {"point on an edge", {{0, 0}, {0.5f, 0.5f}, {1, 1}, {1, 0}}, 0, {{0, 0}, {1, 1}, {1, 0}}},
      // A NaN point never wins a comparison and is skipped...
      {"NaN point skipped", {{0, 0}, {1, 1}, {kNaN, 0}, {1, -1}}, 0, {{0, 0}, {1, 1}, {1, -1}}},
      // ...unless it is the first candidate of a scan, where nothing can displace it.
      {"NaN point as first candidate", {{0, 0}, {kNaN, 0}, {1, 1}}, 0, {{0, 0}, {kNaN, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walk w = AppendAndWalk(c.points);
    EXPECT_EQ(w.start, c.start);
    ExpectPoints(w.hull, c.outline);
    ExpectPoints(w.reached, c.outline);
  }
}

TEST(ClipPointList, StartIsTheFirstPointWithTheLeastX) {
  struct Case {
    std::vector<float> xs;
    int32_t start;
  };
  const Case cases[] = {
      {{3, 2, 1, 1, 2}, 2},        {{-0.0f, 0.0f}, 0},  // equal as numbers
      {{kNaN, 5, -5}, 0},                               // nothing compares below a NaN start
      {{5, kNaN, 4}, 2},                                // a later NaN never becomes the start
      {{-INFINITY, -INFINITY}, 0},
  };
  for (const Case& c : cases) {
    std::vector<float2> storage(c.xs.size());
    ClipPointList clip{storage.data()};
    for (float x : c.xs) clip.Append({x, 0});
    EXPECT_EQ(clip.startIndex, c.start);
  }
}

}  // namespace
}  // namespace footprint
