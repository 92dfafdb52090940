// Scenes of every kind of item for the reliability tests: spheres and cones, plain and rotated
// boxes, on a small grid, in one or two views, from a fixed seed.
#pragma once

#include <cstdint>
#include <random>

#include "footprint/runtime.h"

namespace footprint::testing {

inline runtime::Scene MixedScene(uint32_t seed, int lights, int boxes,
                                 runtime::Projection projection, int views) {
  using namespace footprint::runtime;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-12.0f, 12.0f);
  std::uniform_real_distribution<float> size(0.1f, 5.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  Scene scene;
  scene.camera.projection = projection;
  scene.camera.viewHeight = 30.0f;
  scene.camera.screenWidth = 320;
  scene.camera.screenHeight = 184;
  scene.camera.tileWidth = 16;
  scene.camera.tileHeight = 16;
  scene.camera.views = {View::FromPose({0, 0, 25}, {0, 0, 0, 1})};
  if (views == 2) scene.camera.views.push_back(View::FromPose({2, 0, 25}, {0, 0.05f, 0, 1}));
  for (int n = 0; n < lights; ++n) {
    Light light;
    light.kind = n % 2 == 0 ? kLightCone : kLightSphere;
    light.position = {coordinate(random), coordinate(random), coordinate(random)};
    light.forward = {unit(random), unit(random), unit(random)};
    light.range = size(random);
    light.coneAngleDegrees = 10.0f + 20.0f * size(random);
    scene.lights.push_back(light);
  }
  for (int n = 0; n < boxes; ++n) {
    Box box;
    box.center = {coordinate(random), coordinate(random), coordinate(random)};
    box.halfSize = {size(random), size(random), size(random)};
    if (n % 3 == 1) {
      box.rotationKind = Box::Rotation::Quaternion;
      box.quaternion = {unit(random), unit(random), unit(random), unit(random)};
    }
    scene.boxes.push_back(box);
  }
  return scene;
}

}  // namespace footprint::testing
