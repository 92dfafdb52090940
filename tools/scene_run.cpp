/*
 * Works out where the runtime's shared library lies from the path of the running executable, and
 * turns a finished run into a few lines of text. Summary draws on three inputs: the scene for item
 * kinds and camera sizes, the table for the grid and its spans, and the result for the time taken.
 * The table must come from the same scene, or the lines would contradict each other. Nothing is
 * kept between calls.
 */
#include "tools/scene_run.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "tools/picture.h"

namespace footprint::tools {

std::string DefaultLibraryPath() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  // Zero or -1 means no path was obtained, and the bare library name is returned.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "libfootprint.so";
  std::string path(self, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return path.substr(0, slash == std::string::npos ? 0 : slash) + "/../lib/libfootprint.so";
}

std::string Summary(const runtime::Scene& scene, const SpanTable& table,
                    const runtime::SceneResult& result, int threads) {
  int64_t spheres = 0, cones = 0, others = 0;
  for (const runtime::Light& l : scene.lights) {
    if (l.kind == kLightSphere) {
      ++spheres;
    } else if (l.kind == kLightCone) {
      ++cones;
    } else {
      ++others;
    }
  }
  const runtime::Camera& c = scene.camera;
  // Widening one factor first makes the whole product 64-bit.
  const int64_t indices = int64_t{table.viewCount} * table.itemCount;
  char line[256];
  std::string out;
  std::snprintf(line, sizeof line,
                "items: %lld spheres, %lld cones, %lld lights of other kinds, %zu boxes\n",
                static_cast<long long>(spheres), static_cast<long long>(cones),
                static_cast<long long>(others), scene.boxes.size());
  out += line;
  std::snprintf(line, sizeof line,
                "grid: %d x %d cells (screen %d x %d, tiles %d x %d), %s, %d view%s\n",
                table.columns, table.rows, c.screenWidth, c.screenHeight, c.tileWidth, c.tileHeight,
                c.projection == runtime::Projection::Perspective ? "perspective" : "orthographic",
                table.viewCount, table.viewCount == 1 ? "" : "s");
  out += line;
  std::snprintf(line, sizeof line, "job indices: %lld (0 to %lld), %d thread%s\n",
                static_cast<long long>(indices), static_cast<long long>(indices - 1), threads,
                threads == 1 ? "" : "s");
  out += line;
  // An item cell counts once per covering item, a grid cell once at most: two items over the same
  // 3 cells give 6 and 3.
  for (int32_t v = 0; v < table.viewCount; ++v) {
    int64_t sum = 0;
    for (int32_t i = 0; i < table.itemCount; ++i) sum += CoveredCells(table, v, i);
    int64_t distinct = 0;
    for (int32_t n : CoverageCounts(table, v)) distinct += n > 0 ? 1 : 0;
    std::snprintf(line, sizeof line,
                  "cells covered, view %d: %lld item cells; %lld of %lld grid cells covered by at "
                  "least one item\n",
                  v, static_cast<long long>(sum), static_cast<long long>(distinct),
                  static_cast<long long>(int64_t{table.columns} * table.rows));
    out += line;
  }
  // 0.002 s over 400 indices prints 2.000 ms and 5.000 us; without indices the second figure is 0,
  // avoiding a division by zero.
  const double seconds = result.report.seconds;
  std::snprintf(line, sizeof line, "time: %.3f ms, %.3f us per index\n", seconds * 1e3,
                indices > 0 ? seconds * 1e6 / static_cast<double>(indices) : 0.0);
  out += line;
  return out;
}

}  // namespace footprint::tools
