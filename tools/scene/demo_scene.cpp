#include "tools/scene/demo_scene.h"

#include <sleef.h>

#include <random>
#include <string>

namespace footprint::tools {

namespace {

using runtime::Box;
using runtime::Light;

// Angles go through SLEEF's sine and cosine rather than the C library's, whose last bits differ
// between implementations: the scene, and the example file written from it, must be the same
// everywhere.
constexpr float kHalfDegreeInRadians = 3.14159265358979323846f / 360.0f;
constexpr float kEyeSeparation = 0.064f;
constexpr float kEyeHeight = 1.7f;
constexpr float kFacade = 9.0f;       // the house fronts stand at x = -9 and x = +9
constexpr float kStreetStart = 8.0f;  // the first houses begin here, behind the stereo pair
constexpr float kStreetEnd = -170.0f;

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // Uniform in [lo, hi), from the top 24 bits of one draw.
  float Uniform(float lo, float hi) {
    const float unit = static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
    return lo + (hi - lo) * unit;
  }
  bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }

 private:
  std::mt19937 engine_;
};

// A turn by `degrees` about the unit axis (x, y, z).
float4 Turn(float x, float y, float z, float degrees) {
  const float half = degrees * kHalfDegreeInRadians;
  const float s = Sleef_sinf_u35(half);
  return {x * s, y * s, z * s, Sleef_cosf_u35(half)};
}

struct Builder {
  runtime::Scene scene;
  SceneLabels labels;

  void Sphere(const std::string& name, float3 position, float range) {
    Light l;
    l.kind = kLightSphere;
    l.position = position;
    l.range = range;
    Add(name, l);
  }
  void Cone(const std::string& name, float3 position, float3 forward, float range, float angle) {
    Light l;
    l.kind = kLightCone;
    l.position = position;
    l.forward = forward;
    l.range = range;
    l.coneAngleDegrees = angle;
    Add(name, l);
  }
  void Add(const std::string& name, const Light& light) {
    scene.lights.push_back(light);
    labels.lights.push_back(name);
  }
  void Add(const std::string& name, const Box& box) {
    scene.boxes.push_back(box);
    labels.boxes.push_back(name);
  }
};

Box MakeBox(float3 center, float3 halfSize, float yawDegrees = 0.0f) {
  Box b;
  b.center = center;
  b.halfSize = halfSize;
  if (yawDegrees != 0.0f) {
    b.rotationKind = Box::Rotation::Quaternion;
    b.quaternion = Turn(0.0f, 1.0f, 0.0f, yawDegrees);
  }
  return b;
}

void Screen(runtime::Camera& camera) {
  camera.screenWidth = 1920;
  camera.screenHeight = 1080;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
}

void StereoPair(runtime::Camera& camera) {
  Screen(camera);
  camera.projection = runtime::Projection::Perspective;
  camera.verticalFovDegrees = 60.0f;
  camera.nearPlane = 0.1f;
  camera.farPlane = 250.0f;
  // Both eyes look down the street (-z), pitched 3 degrees towards the road.
  const float4 pitch = Turn(1.0f, 0.0f, 0.0f, -3.0f);
  const float eye = kEyeSeparation / 2.0f;
  camera.views = {runtime::View::FromPose({-eye, kEyeHeight, 0.0f}, pitch),
                  runtime::View::FromPose({eye, kEyeHeight, 0.0f}, pitch)};
}

// Straight down from above the roofs, the street lying across the screen: the view's +x runs
// down the street (world -z) and its +y towards the left-hand houses (world -x). The quaternion
// of that turn is exact in floats. The street is about 200 m long and 45 m wide, too long for one
// 16:9 screen at a useful scale, so each view shows one 100 m half of it, 56.25 m across.
void PlanView(runtime::Camera& camera) {
  Screen(camera);
  constexpr float kAltitude = 30.0f;
  constexpr float kHalfLength = 50.0f;
  camera.projection = runtime::Projection::Orthographic;
  camera.viewHeight = 2.0f * kHalfLength * 1080.0f / 1920.0f;
  // From just under the camera, above every roof, to below the ground, where the lamps' cones end.
  camera.nearPlane = 1.0f;
  camera.farPlane = kAltitude + 5.0f;
  const float4 down{-0.5f, 0.5f, 0.5f, 0.5f};
  camera.views = {
      runtime::View::FromPose({0.0f, kAltitude, kStreetStart - kHalfLength}, down),
      runtime::View::FromPose({0.0f, kAltitude, kStreetStart - 3.0f * kHalfLength}, down)};
}

// Houses along both sides, the first ones reaching back past the viewer (the near plane cuts
// them). Some windows are lit: small balls of light, or cones shining out into the street; on
// the ground floor a shop front glows here and there.
void Buildings(Builder& b, Random& random) {
  int house = 0;
  for (const float side : {-1.0f, 1.0f}) {
    float z = kStreetStart;
    while (z > kStreetEnd) {
      const float depth = random.Uniform(10.0f, 18.0f);
      const float width = random.Uniform(8.0f, 12.0f);
      const float height = random.Uniform(8.0f, 26.0f);
      const std::string name = "house " + std::to_string(house++);
      b.Add(name, MakeBox({side * (kFacade + width / 2.0f), height / 2.0f, z - depth / 2.0f},
                          {width / 2.0f, height / 2.0f, depth / 2.0f - 0.4f}));
      const float front = side * (kFacade - 0.3f);
      for (float y = 4.5f; y < height - 1.5f; y += 3.2f) {
        for (float wz = z - 2.0f; wz > z - depth + 1.5f; wz -= 3.0f) {
          if (!random.Chance(0.3f)) continue;
          if (random.Chance(0.5f)) {
            b.Sphere("window of " + name, {front, y, wz}, random.Uniform(0.6f, 1.2f));
          } else {
            b.Cone("window of " + name, {front, y, wz}, {-side, -0.4f, 0.0f},
                   random.Uniform(2.0f, 3.5f), 100.0f);
          }
        }
      }
      if (random.Chance(0.6f)) {
        b.Sphere("shop front of " + name, {front, 2.0f, z - depth / 2.0f},
                 random.Uniform(1.0f, 2.0f));
      }
      z -= depth;
    }
  }
}

// Lamps on both kerbs every 14 m, staggered, into the distance: each a cone shining down and a
// little towards the road, with a small glow around the lamp head. The nearest one's cone reaches
// back past the viewer, so the near plane cuts it.
void StreetLamps(Builder& b) {
  int lamp = 0;
  for (const float side : {-1.0f, 1.0f}) {
    for (float z = side < 0.0f ? 3.0f : -10.0f; z > kStreetEnd; z -= 14.0f) {
      const std::string name = "street lamp " + std::to_string(lamp++);
      const float3 head{side * 5.6f, 6.0f, z};
      b.Cone(name, head, {-side * 0.45f, -1.0f, 0.0f}, 7.5f, 84.0f);
      b.Sphere(name + " glow", head, 0.6f);
    }
  }
}

// Cars in two lanes: oncoming on the left with headlights towards the viewer, the others going
// away with their tail lights towards the viewer, the nearest of them just ahead; one is still
// behind the viewer, and only the tips of its headlight cones reach past the near plane.
void Cars(Builder& b, Random& random) {
  for (int car = 0; car < 13; ++car) {
    const bool behind = car == 12;
    const bool oncoming = car % 2 == 0 && !behind;
    const float x = oncoming ? -3.0f : 3.0f;
    const float z = behind ? 6.0f : car == 1 ? -11.0f : random.Uniform(-140.0f, -25.0f);
    const float heading = oncoming ? 1.0f : -1.0f;  // +1: towards the viewer
    const std::string name = "car " + std::to_string(car);
    b.Add(name, MakeBox({x, 0.75f, z}, {0.95f, 0.7f, 2.3f}, random.Uniform(-3.0f, 3.0f)));
    const float nose = z + heading * 2.3f, tail = z - heading * 2.3f;
    for (const float dx : {-0.7f, 0.7f}) {
      b.Cone(name + " headlight", {x + dx, 0.7f, nose}, {0.0f, -0.06f, heading},
             behind ? 5.0f : 7.0f, 40.0f);
      b.Sphere(name + " tail light", {x + dx, 0.8f, tail}, 0.35f);
    }
  }
}

// Reflection probe volumes over the street, turned a little (one by a matrix), two signs on the
// house fronts turned by matrices, and two lights of kinds the job skips (an area light and a
// directional light): their blocks stay empty.
void ProbesAndSigns(Builder& b) {
  for (int n = 0; n < 4; ++n) {
    const float3 center{0.0f, 3.5f, -38.0f - 32.0f * static_cast<float>(n)};
    const float3 half{6.5f, 3.5f, 9.0f};
    const float yaw = n % 2 == 0 ? 8.0f : -8.0f;
    Box probe = MakeBox(center, half, yaw);
    if (n == 2) {
      // The same kind of turn as a matrix, column by column, with a translation the job ignores.
      const float4 q = Turn(0.0f, 1.0f, 0.0f, yaw);
      const float c = 1.0f - 2.0f * (q.y * q.y), s = 2.0f * (q.y * q.w);
      probe.rotationKind = Box::Rotation::Matrix;
      probe.matrix = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {center.x, center.y, center.z, 1}};
    }
    b.Add("probe volume " + std::to_string(n), probe);
  }
  for (const float side : {-1.0f, 1.0f}) {
    Box sign = MakeBox({side * 8.2f, 5.0f, -22.0f}, {0.1f, 0.9f, 1.6f});
    const float angle = side * 40.0f * kHalfDegreeInRadians;  // a 20-degree turn
    const float c = Sleef_cosf_u35(angle), s = Sleef_sinf_u35(angle);
    sign.rotationKind = Box::Rotation::Matrix;
    sign.matrix = {{c, 0, -s, 0},
                   {0, 1, 0, 0},
                   {s, 0, c, 0},
                   {sign.center.x, sign.center.y, sign.center.z, 1}};
    b.Add(side < 0 ? "sign left" : "sign right", sign);
  }
  for (int32_t kind : {1, 3}) {
    Light l;
    l.kind = kind;
    l.position = {0.0f, 8.0f, -40.0f};
    l.range = 20.0f;
    b.Add("light of kind " + std::to_string(kind), l);
  }
}

}  // namespace

runtime::Scene MakeDemoScene(DemoCamera camera, SceneLabels* labels) {
  Builder b;
  Random random(20240611u);
  Buildings(b, random);
  StreetLamps(b);
  Cars(b, random);
  ProbesAndSigns(b);
  const char* items =
      "rows of street lamps, lit windows and shop fronts, car lights; houses, cars, probe volumes "
      "and signs as boxes.";
  if (camera == DemoCamera::StereoPair) {
    StereoPair(b.scene.camera);
    b.labels.description =
        std::string("Night street seen by a stereo pair of views (eyes 6.4 cm apart): ") + items;
  } else {
    PlanView(b.scene.camera);
    b.labels.description =
        std::string(
            "Night street seen from straight above by an orthographic camera, its near "
            "half in view 0 and its far half in view 1: ") +
        items;
  }
  if (labels != nullptr) *labels = b.labels;
  return b.scene;
}

}  // namespace footprint::tools
