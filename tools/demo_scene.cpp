#include "tools/demo_scene.h"

#include <cmath>
#include <random>
#include <string>

namespace footprint::tools {

namespace {

using runtime::Box;
using runtime::Light;

constexpr double kPi = 3.14159265358979323846;
constexpr float kEyeSeparation = 0.064f;
constexpr float kEyeHeight = 1.7f;
constexpr float kStreetHalfWidth = 9.0f;  // facades stand at x = -9 and x = +9
constexpr float kStreetEnd = -160.0f;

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

// A turn by `degrees` about the vertical axis.
float4 Yaw(float degrees) {
  const double half = degrees * kPi / 360.0;
  return {0.0f, static_cast<float>(std::sin(half)), 0.0f, static_cast<float>(std::cos(half))};
}

struct Builder {
  runtime::Scene scene;
  SceneLabels labels;

  void Sphere(const std::string& name, float3 position, float range) {
    Light l;
    l.kind = kLightSphere;
    l.position = position;
    l.range = range;
    scene.lights.push_back(l);
    labels.lights.push_back(name);
  }
  void Cone(const std::string& name, float3 position, float3 forward, float range, float angle) {
    Light l;
    l.kind = kLightCone;
    l.position = position;
    l.forward = forward;
    l.range = range;
    l.coneAngleDegrees = angle;
    scene.lights.push_back(l);
    labels.lights.push_back(name);
  }
  void AddBox(const std::string& name, const Box& box) {
    scene.boxes.push_back(box);
    labels.boxes.push_back(name);
  }
};

Box MakeBox(float3 center, float3 halfSize, float yawDegrees) {
  Box b;
  b.center = center;
  b.halfSize = halfSize;
  if (yawDegrees != 0.0f) {
    b.rotationKind = Box::Rotation::Quaternion;
    b.quaternion = Yaw(yawDegrees);
  }
  return b;
}

void Camera(runtime::Camera& camera) {
  camera.projection = runtime::Projection::Perspective;
  camera.verticalFovDegrees = 60.0f;
  camera.nearPlane = 0.1f;
  camera.farPlane = 250.0f;
  camera.screenWidth = 1920;
  camera.screenHeight = 1080;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
  // Both eyes look down the street (-z), pitched 3 degrees towards the road.
  const double half = -3.0 * kPi / 360.0;
  const float4 pitch{static_cast<float>(std::sin(half)), 0.0f, 0.0f,
                     static_cast<float>(std::cos(half))};
  const float eye = kEyeSeparation / 2.0f;
  camera.views = {runtime::View::FromPose({-eye, kEyeHeight, 0.0f}, pitch),
                  runtime::View::FromPose({eye, kEyeHeight, 0.0f}, pitch)};
}

// Buildings along both sides, with lit windows on the facades that face the street.
void Buildings(Builder& b, Random& random) {
  int building = 0;
  for (const float side : {-1.0f, 1.0f}) {
    float z = -6.0f;
    while (z > kStreetEnd) {
      const float depth = random.Uniform(10.0f, 18.0f);
      const float width = random.Uniform(8.0f, 14.0f);
      const float height = random.Uniform(9.0f, 32.0f);
      const float yaw = random.Chance(0.25f) ? random.Uniform(-6.0f, 6.0f) : 0.0f;
      const float3 center{side * (kStreetHalfWidth + width / 2.0f), height / 2.0f,
                          z - depth / 2.0f};
      b.AddBox("building " + std::to_string(building),
               MakeBox(center, {width / 2.0f, height / 2.0f, depth / 2.0f - 0.5f}, yaw));
      const float facade = side * (kStreetHalfWidth - 0.4f);
      for (float y = 4.5f; y < height - 1.0f; y += 3.2f) {
        for (float wz = z - 2.0f; wz > z - depth + 1.5f; wz -= 3.5f) {
          if (random.Chance(0.3f)) {
            b.Sphere("window of building " + std::to_string(building), {facade, y, wz},
                     random.Uniform(1.5f, 2.8f));
          }
        }
      }
      ++building;
      z -= depth;
    }
  }
}

// Lamps on both kerbs, shining down and a little towards the road.
void StreetLamps(Builder& b) {
  int lamp = 0;
  for (const float side : {-1.0f, 1.0f}) {
    for (float z = -6.0f; z > kStreetEnd; z -= 15.0f) {
      b.Cone("street lamp " + std::to_string(lamp++), {side * 7.2f, 6.5f, z},
             {-side * 0.25f, -1.0f, 0.0f}, 9.0f, 80.0f);
    }
  }
}

// Cars in two lanes: oncoming on the left with headlights towards the viewer, the others going
// away with their tail lights towards the viewer.
void Cars(Builder& b, Random& random) {
  for (int car = 0; car < 12; ++car) {
    const bool oncoming = car % 2 == 0;
    const float x = oncoming ? -3.0f : 3.0f;
    const float z = random.Uniform(-150.0f, -8.0f);
    const float heading = oncoming ? 1.0f : -1.0f;  // +z towards the viewer
    const std::string name = "car " + std::to_string(car);
    b.AddBox(name, MakeBox({x, 0.75f, z}, {0.95f, 0.7f, 2.3f}, random.Uniform(-4.0f, 4.0f)));
    const float front = z + heading * 2.3f, back = z - heading * 2.3f;
    for (const float dx : {-0.7f, 0.7f}) {
      b.Cone(name + " headlight", {x + dx, 0.7f, front}, {0.0f, -0.08f, heading}, 20.0f, 45.0f);
      b.Sphere(name + " tail light", {x + dx, 0.8f, back}, 0.7f);
    }
  }
}

void ScatteredLights(Builder& b, Random& random) {
  for (int n = 0; n < 40; ++n) {
    b.Sphere(
        "glow " + std::to_string(n),
        {random.Uniform(-8.0f, 8.0f), random.Uniform(0.5f, 5.0f), random.Uniform(-150.0f, -4.0f)},
        random.Uniform(0.8f, 4.0f));
  }
  // Lights of kinds the job skips (an area light, a directional light): their blocks stay empty.
  for (int32_t kind : {1, 3}) {
    Light l;
    l.kind = kind;
    l.position = {0.0f, 8.0f, -40.0f};
    l.range = 20.0f;
    b.scene.lights.push_back(l);
    b.labels.lights.push_back("light of kind " + std::to_string(kind));
  }
}

// Reflection probe volumes over the street, and two signs turned by matrices.
void ProbesAndSigns(Builder& b) {
  for (int n = 0; n < 4; ++n) {
    b.AddBox(
        "probe volume " + std::to_string(n),
        MakeBox({0.0f, 4.0f, -30.0f - 36.0f * static_cast<float>(n)}, {8.5f, 4.0f, 9.0f}, 0.0f));
  }
  for (const float side : {-1.0f, 1.0f}) {
    Box sign;
    sign.center = {side * 8.2f, 5.0f, -22.0f};
    sign.halfSize = {0.1f, 0.9f, 1.6f};
    sign.rotationKind = Box::Rotation::Matrix;
    // A turn of 20 degrees about the vertical axis, as a column-major matrix.
    const float c = static_cast<float>(std::cos(20.0 * kPi / 180.0));
    const float s = static_cast<float>(std::sin(side * 20.0 * kPi / 180.0));
    sign.matrix = {{c, 0, -s, 0},
                   {0, 1, 0, 0},
                   {s, 0, c, 0},
                   {sign.center.x, sign.center.y, sign.center.z, 1}};
    b.AddBox(side < 0 ? "sign left" : "sign right", sign);
  }
}

}  // namespace

runtime::Scene MakeDemoScene(SceneLabels* labels) {
  Builder b;
  Random random(20240611u);
  Camera(b.scene.camera);
  Buildings(b, random);
  StreetLamps(b);
  Cars(b, random);
  ScatteredLights(b, random);
  ProbesAndSigns(b);
  b.labels.description =
      "Night street seen by a stereo pair of views (eyes 6.4 cm apart): street lamps, lit "
      "windows, car lights and scattered glows; buildings, cars, probe volumes and signs as boxes.";
  if (labels != nullptr) *labels = b.labels;
  return b.scene;
}

}  // namespace footprint::tools
