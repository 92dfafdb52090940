// MarkPoint runs x and y through one SSE register; MarkPointScalar is the same mapping written
// one coordinate at a time. They must agree bit for bit on every input, the awkward ones above
// all: signed zeros, infinities and NaN in either lane, cell boundaries and the floats just
// below them, values far beyond the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/marking.h"
#include "support/reference_job.h"
#include "tools/check/pinned_random.h"

namespace footprint {
namespace {

using testing::ReferenceJob;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Mapping {
  float4 scaleOffset;
  float2 gridScale;
  int2 gridSize;
};

// The unit mapping hands the edge values to the clamps unchanged; the camera-like one and the
// one with a negative scale send them through real products and sums first.
const Mapping kMappings[] = {
    {{1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f}, {16, 9}},
    {{0.5f, 0.5f, 0.5f, 0.5f}, {16.0f, 9.0f}, {16, 9}},
    {{0.5f, -0.5f, 0.5f, 0.5f}, {240.0f, 135.0f}, {240, 135}},
    {{1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f}, {1, 1}},
    {{1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f}, {32767, 32767}},
};

std::vector<float> EdgeValues(const Mapping& m) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               kInf,
                               -kInf,
                               kNaN,
                               -kNaN,
                               3.0f,
                               std::nextafter(3.0f, 0.0f),
                               std::nextafter(3.0f, 4.0f),
                               -0.5f,
                               -1.0f,
                               std::nextafter(-1.0f, 0.0f),
                               std::nextafter(-1.0f, -2.0f),
                               1e30f,
                               -1e30f,
                               2147483648.0f,
                               -2147483904.0f,
                               16777217.0f,
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max()};
  for (const int32_t size : {m.gridSize.x, m.gridSize.y}) {
    const float s = static_cast<float>(size);
    for (const float v : {s, s - 1.0f, s + 5.2f, std::nextafter(s, 0.0f), s + 0.5f, s - 0.5f}) {
      values.push_back(v);
    }
  }
  return values;
}

ReferenceJob JobFor(const Mapping& m) {
  ReferenceJob r;
  r.job.viewScaleOffset[0] = m.scaleOffset;
  r.job.gridScale = m.gridScale;
  r.Resize(m.gridSize.x, m.gridSize.y);
  r.ResetIndex();
  return r;
}

// Marks the point with each form into its own fresh block and compares everything either may
// have written.
void ExpectSameMarks(const Mapping& m, float px, float py) {
  ReferenceJob vector = JobFor(m);
  ReferenceJob scalar = JobFor(m);
  MarkPoint(vector.job, px, py);
  MarkPointScalar(scalar.job, px, py);
  SCOPED_TRACE(::testing::Message()
               << "px " << px << " py " << py << " grid " << m.gridSize.x << " x " << m.gridSize.y);
  ASSERT_EQ(vector.job.rowMin, scalar.job.rowMin);
  ASSERT_EQ(vector.job.rowMax, scalar.job.rowMax);
  ASSERT_EQ(vector.spans, scalar.spans);
}

TEST(MarkPointVector, MatchesScalarOnEveryPairOfEdgeValues) {
  for (const Mapping& m : kMappings) {
    const std::vector<float> values = EdgeValues(m);
    for (const float px : values) {
      for (const float py : values) ExpectSameMarks(m, px, py);
    }
  }
}

// Points spread over and around the grid, and their neighbouring floats, where rounding in the
// scale and offset decides the cell.
TEST(MarkPointVector, MatchesScalarOnRandomPoints) {
  tools::PinnedRandom random(2024);
  const auto near = [&] { return random.Uniform(-1.5f, 1.5f); };
  const auto far = [&] { return random.Uniform(-1e6f, 1e6f); };
  for (const Mapping& m : kMappings) {
    for (int n = 0; n < 4000; ++n) {
      const float px = n % 4 == 0 ? far() : near();
      const float py = n % 5 == 0 ? far() : near();
      ExpectSameMarks(m, px, py);
      ExpectSameMarks(m, std::nextafter(px, kInf), std::nextafter(py, -kInf));
    }
  }
}

// Marks accumulate: a run of points into one block ends in the same state either way.
TEST(MarkPointVector, MatchesScalarOverARunOfPoints) {
  tools::PinnedRandom random(7);
  const auto near = [&] { return random.Uniform(-1.2f, 1.2f); };
  const Mapping& m = kMappings[2];
  ReferenceJob vector = JobFor(m);
  ReferenceJob scalar = JobFor(m);
  for (int n = 0; n < 500; ++n) {
    const float px = near();
    const float py = near();
    MarkPoint(vector.job, px, py);
    MarkPointScalar(scalar.job, px, py);
  }
  EXPECT_EQ(vector.job.rowMin, scalar.job.rowMin);
  EXPECT_EQ(vector.job.rowMax, scalar.job.rowMax);
  EXPECT_EQ(vector.spans, scalar.spans);
}

// Four points at once, some of them left out, against the scalar form on the points that are
// marked, in lane order.
TEST(MarkPointVector, FourAtOnceMatchScalarOnTheMarkedLanes) {
  tools::PinnedRandom random(4444);
  for (const Mapping& m : kMappings) {
    const std::vector<float> values = EdgeValues(m);
    const auto near = [&] { return random.Uniform(-1.5f, 1.5f); };
    const auto edge = [&] { return values[random.Below(static_cast<uint32_t>(values.size()))]; };
    for (int n = 0; n < 3000; ++n) {
      float xs[4], ys[4];
      int32_t marked[4];
      for (int lane = 0; lane < 4; ++lane) {
        xs[lane] = n % 2 == 0 ? edge() : near();
        ys[lane] = n % 3 == 0 ? edge() : near();
        marked[lane] = random.Below(4) == 0 ? 0 : -1;
      }
      ReferenceJob vector = JobFor(m);
      ReferenceJob scalar = JobFor(m);
      MarkPoints4(vector.job, _mm_loadu_ps(xs), _mm_loadu_ps(ys),
                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(marked)));
      for (int lane = 0; lane < 4; ++lane) {
        if (marked[lane] != 0) MarkPointScalar(scalar.job, xs[lane], ys[lane]);
      }
      SCOPED_TRACE(::testing::Message()
                   << "grid " << m.gridSize.x << " x " << m.gridSize.y << " points " << n);
      ASSERT_EQ(vector.job.rowMin, scalar.job.rowMin);
      ASSERT_EQ(vector.job.rowMax, scalar.job.rowMax);
      ASSERT_EQ(vector.spans, scalar.spans);
    }
  }
}

}  // namespace
}  // namespace footprint
