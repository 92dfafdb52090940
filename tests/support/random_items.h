// The random items of the tests and benchmarks: lights and boxes for scenes and job records,
// and directions for sampling, drawn from the pinned generator that also draws the golden jobs.
// A seed gives the same items on every platform and with every standard library.
#pragma once

#include <cstdint>
#include <cstring>

#include "footprint/runtime.h"
#include "tools/check/pinned_random.h"
#include "tools/geometry/point3.h"

namespace footprint::testing {

// Where random items lie and how large they are.
struct ItemRanges {
  float3 low, high;                       // light positions and box centres, per axis
  float smallest, largest;                // light ranges and box half sizes
  float narrowest = 0.0f, widest = 0.0f;  // cone angles, degrees
};

class RandomItems : public tools::PinnedRandom {
 public:
  using PinnedRandom::PinnedRandom;

  // A light of the kind: its position, axis, range and cone angle, drawn in that order. A light
  // of any kind takes the same draws, so that the items after it do not depend on its kind.
  runtime::Light Light(int32_t kind, const ItemRanges& r) {
    runtime::Light light;
    light.kind = kind;
    light.position = Point(r.low, r.high);
    light.forward = Axis();
    light.range = Uniform(r.smallest, r.largest);
    light.coneAngleDegrees = Uniform(r.narrowest, r.widest);
    return light;
  }

  // A box: its centre, its half sizes and, when `turned`, a quaternion of any length, drawn in
  // that order; an unturned box takes no quaternion draws.
  runtime::Box Box(const ItemRanges& r, bool turned) {
    runtime::Box box;
    box.center = Point(r.low, r.high);
    box.halfSize = Point({r.smallest, r.smallest, r.smallest}, {r.largest, r.largest, r.largest});
    if (turned) {
      box.rotationKind = runtime::Box::Rotation::Quaternion;
      box.quaternion = Quaternion();
    }
    return box;
  }

  // A unit vector in double precision, of a direction uniform over the sphere: a point of the
  // cube [-1, 1)^3 that lies within the unit ball (and not too near its centre), scaled.
  tools::Point3 Direction() {
    for (;;) {
      const tools::Point3 v{UniformDouble(-1, 1), UniformDouble(-1, 1), UniformDouble(-1, 1)};
      const double length = tools::Length(v);
      if (length > 0.05 && length <= 1) return v * (1 / length);
    }
  }
};

// The job's record of a scene light as it stands (the runtime hands the job the axis at a
// length of 1 to 2).
inline LightRecord RecordOf(const runtime::Light& l) {
  LightRecord light;
  std::memset(&light, 0, sizeof light);
  light.kind = l.kind;
  light.position = l.position;
  light.range = l.range;
  light.forward = l.forward;
  light.coneAngle = l.coneAngleDegrees;
  return light;
}

}  // namespace footprint::testing
