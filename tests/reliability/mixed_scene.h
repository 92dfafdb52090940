// Scenes of every kind of item for the reliability tests: spheres and cones, plain and rotated
// boxes, on a small grid, in one or two views, from a fixed seed.
#pragma once

#include <cstdint>

#include "footprint/runtime.h"
#include "support/random_items.h"

namespace footprint::testing {

inline runtime::Scene MixedScene(uint32_t seed, int lights, int boxes,
                                 runtime::Projection projection, int views) {
  using namespace footprint::runtime;
  // Items within 12 of the world's origin, 0.1 to 5 in range or half size, cones of 12 to 110
  // degrees.
  const ItemRanges ranges{{-12, -12, -12}, {12, 12, 12}, 0.1f, 5.0f, 12.0f, 110.0f};
  RandomItems random(seed);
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
    scene.lights.push_back(random.Light(n % 2 == 0 ? kLightCone : kLightSphere, ranges));
  }
  for (int n = 0; n < boxes; ++n) scene.boxes.push_back(random.Box(ranges, n % 3 == 1));
  return scene;
}

}  // namespace footprint::testing
