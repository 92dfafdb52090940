// The jobs whose spans are pinned by their digests. A job is random lights and boxes in two
// views, drawn from PinnedRandom in a fixed order, one draw a statement, with plain float
// arithmetic only: neither a standard library's distributions nor its maths functions nor the
// order in which a compiler evaluates arguments can move a digest. The two golden jobs, one per
// projection, are the ones check-library runs against a library, and a library that gives other
// digests computes other spans; the tests pin their digests and those of other shapes of job.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "footprint/footprint.h"
#include "tools/check/pinned_random.h"

namespace footprint::tools {

// What varies between the pinned jobs. Items lie at depths -5 to 90 (some behind the eye),
// spread over the view, with ranges up to 12 and box half sizes from 0.1 to 6; both views share
// the camera, the second one moved by `secondView`.
struct DigestJobShape {
  std::vector<int32_t> lightKinds;  // light n has kind lightKinds[n % size]
  int32_t lights = 0;
  float minConeAngle = 0.0f, maxConeAngle = 0.0f;  // degrees
  int32_t boxes = 0;
  int2 grid{1, 1};
  float nearPlane = 0.5f;
  float4x4 secondView{};
};

// A job record and the arrays it points into. Moving keeps the record's pointers good; a copy
// would not, so there is none.
struct DigestJob {
  FootprintJob job{};  // two views
  std::vector<LightRecord> lights;
  std::vector<BoxRecord> boxes;
  std::vector<RowSpan> spans;  // all empty until the job runs

  DigestJob() = default;
  DigestJob(DigestJob&&) = default;
  DigestJob& operator=(DigestJob&&) = default;
  DigestJob(const DigestJob&) = delete;
  DigestJob& operator=(const DigestJob&) = delete;

  // Points the record's descriptors at the arrays (again after changing any of them).
  void Bind() {
    job.lights.buffer = lights.data();
    job.lights.length = static_cast<int32_t>(lights.size());
    job.boxes.buffer = boxes.data();
    job.boxes.length = static_cast<int32_t>(boxes.size());
    job.spans.buffer = spans.data();
    job.spans.length = static_cast<int32_t>(spans.size());
  }
};

// Items within the view: anywhere across 24 units under an orthographic camera, and under a
// perspective one across 0.8 times their depth either way (their depth of at least 1).
inline float DigestSpread(bool orthographic, float depth) {
  return orthographic ? 12.0f : 0.8f * (depth > 1.0f ? depth : 1.0f);
}

inline DigestJob MakeDigestJob(bool orthographic, const DigestJobShape& shape, uint32_t seed) {
  DigestJob d;
  PinnedRandom random(seed);
  for (int32_t n = 0; n < shape.lights; ++n) {
    const float depth = random.Uniform(-5.0f, 90.0f);
    const float spread = DigestSpread(orthographic, depth);
    LightRecord light;
    std::memset(&light, 0, sizeof light);
    light.kind = shape.lightKinds[static_cast<size_t>(n) % shape.lightKinds.size()];
    light.coneAngle = random.Uniform(shape.minConeAngle, shape.maxConeAngle);
    light.forward = random.Axis();
    light.range = random.Uniform(0.0f, 12.0f);
    light.position.x = random.Uniform(-spread, spread);
    light.position.y = random.Uniform(-spread, spread);
    light.position.z = -depth;
    d.lights.push_back(light);
  }
  for (int32_t n = 0; n < shape.boxes; ++n) {
    const float depth = random.Uniform(-5.0f, 90.0f);
    const float spread = DigestSpread(orthographic, depth);
    BoxRecord box;
    std::memset(&box, 0, sizeof box);
    box.center.x = random.Uniform(-spread, spread);
    box.center.y = random.Uniform(-spread, spread);
    box.center.z = -depth;
    box.extents = random.Point({0.1f, 0.1f, 0.1f}, {6.0f, 6.0f, 6.0f});
    box.localToWorld = RotationMatrix(random.UnitQuaternion(), box.center);
    d.boxes.push_back(box);
  }

  FootprintJob& job = d.job;
  job.worldToView[0] = float4x4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  job.worldToView[1] = shape.secondView;
  job.gridSize = shape.grid;
  job.gridScale = {static_cast<float>(shape.grid.x), static_cast<float>(shape.grid.y)};
  job.rowStep = 1.0f / static_cast<float>(shape.grid.y);
  for (int32_t v = 0; v < 2; ++v) {
    if (orthographic) {
      job.viewScaleOffset[v] = {1.0f / 28.0f, 1.0f / 16.0f, 0.5f, 0.5f};
      job.viewBottom[v] = -8.0f;
      job.viewTop[v] = 8.0f;
    } else {
      job.viewScaleOffset[v] = {0.5f / 1.0264f, 0.5f / 0.57735f, 0.5f, 0.5f};
      job.viewBottom[v] = -0.57735f;
      job.viewTop[v] = 0.57735f;
    }
  }
  job.nearPlane = shape.nearPlane;
  job.farPlane = 80.0f;
  job.orthographic = orthographic ? 1 : 0;
  job.boxRotationFromMatrix = 1;
  job.itemsPerView = static_cast<int32_t>(d.lights.size() + d.boxes.size());
  job.spansPerItem = job.gridSize.y + 1;
  d.spans.assign(static_cast<size_t>(2 * job.itemsPerView * job.spansPerItem), kEmptySpan);
  d.Bind();
  return d;
}

// FNV-1a over the bytes of the spans, continuing from h (start from kDigestStart).
inline constexpr uint64_t kDigestStart = 0xcbf29ce484222325ull;
inline uint64_t MixDigest(uint64_t h, const std::vector<RowSpan>& spans) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(spans.data());
  for (size_t i = 0; i < spans.size() * sizeof(RowSpan); ++i) {
    h = (h ^ bytes[i]) * 0x100000001b3ull;
  }
  return h;
}
inline uint64_t SpanDigest(const std::vector<RowSpan>& spans) {
  return MixDigest(kDigestStart, spans);
}

// A golden job and the digest of the spans this build's library gives it.
struct GoldenJob : DigestJob {
  uint64_t pinnedDigest = 0;
};

// The golden job of either projection: 300 lights (spheres, cones of 0 to 200 degrees and a
// kind the job skips) and 100 boxes on 120 x 68 cells; view 0 the identity, view 1 moved 0.5 to
// the right and turned a little.
inline GoldenJob MakeGoldenJob(bool orthographic) {
  DigestJobShape shape;
  shape.lightKinds = {kLightSphere, kLightCone, kLightCone, kLightSphere, 1};
  shape.lights = 300;
  shape.maxConeAngle = 200.0f;
  shape.boxes = 100;
  shape.grid = {120, 68};
  shape.nearPlane = 0.5f;
  shape.secondView = float4x4{{0.995f, 0.0f, 0.0998f, 0.0f},
                              {0.0f, 1.0f, 0.0f, 0.0f},
                              {-0.0998f, 0.0f, 0.995f, 0.0f},
                              {-0.5f, 0.0f, 0.0f, 1.0f}};
  return GoldenJob{MakeDigestJob(orthographic, shape, 20261213u),
                   orthographic ? 0x2919f894fe56d1c3ull : 0xd7204633103c2087ull};
}

}  // namespace footprint::tools
