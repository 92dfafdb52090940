// The smallest program that runs the footprint job: one camera, one sphere, one cone, one box,
// two worker threads. Prints each item's row range and the columns it covers in each row.
// Usage: minimal_host [path/to/libfootprint.so]; without an argument it loads the installed
// job library. Exits 1 when the library cannot be loaded or the run fails.
#include <footprint/runtime.h>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
  using namespace footprint;
  using namespace footprint::runtime;
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [path/to/libfootprint.so]\n", argv[0]);
    return 2;
  }
  const std::string library = argc == 2 ? argv[1] : InstalledJobLibraryPath();

  Scene scene;
  scene.camera.projection = Projection::Perspective;
  scene.camera.verticalFovDegrees = 60.0f;
  scene.camera.nearPlane = 0.1f;
  scene.camera.farPlane = 200.0f;
  scene.camera.screenWidth = 1280;
  scene.camera.screenHeight = 720;
  scene.camera.tileWidth = 32;  // a 40 x 23 grid of 32-pixel tiles
  scene.camera.tileHeight = 32;
  scene.camera.views = {View::FromPose({0, 1.7f, 0}, {0, 0, 0, 1})};  // looking along -z

  scene.lights.push_back({.kind = kLightSphere, .position = {-2, 2, -10}, .range = 3});
  scene.lights.push_back({.kind = kLightCone,
                          .position = {3, 4, -12},
                          .forward = {0, -1, 0},
                          .range = 6,
                          .coneAngleDegrees = 50});
  scene.boxes.push_back({.center = {0, 0.5f, -8}, .halfSize = {1, 0.5f, 2}});

  SceneResult result;
  try {
    Runtime runtime(library, RuntimeOptions{.threads = 2});
    result = runtime.RunScene(scene);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot run the job library: %s\n", e.what());
    return 1;
  }
  if (!result.ok()) {
    std::fprintf(stderr, "run failed (%s): %s\n", ToString(result.report.status),
                 result.report.message.c_str());
    return 1;
  }
  for (int32_t item = 0; item < result.itemCount; ++item) {
    const RowSpan rows = result.RowRange(0, item);
    std::printf("item %d: rows %d..%d\n", item, rows.first, rows.last);
    for (int32_t r = rows.first; r <= rows.last; ++r) {
      const RowSpan cols = result.Row(0, item, r);
      if (cols.first <= cols.last)
        std::printf("  row %2d: columns %d..%d\n", r, cols.first, cols.last);
    }
  }
  return 0;
}
