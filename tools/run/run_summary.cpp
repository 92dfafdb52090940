/*
 * Builds the text of the run summary as one string and prints nothing itself. Lights are tallied
 * by kind from the scene, while the grid, view and index figures come from the layout, and one
 * line per view comes from the coverage vector.
 */
#include "tools/run/run_summary.h"

#include <climits>
#include <cstdio>

namespace footprint::tools {

namespace {

// "1 sphere", "3 spheres".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string Summary(const runtime::Scene& scene, const runtime::SpanLayout& layout,
                    const std::vector<ViewCoverage>& coverage, double seconds, int threads) {
  int64_t spheres = 0, cones = 0, others = 0;
  for (const runtime::Light& l : scene.lights) {
    if (l.kind == kLightSphere) {
      ++spheres;
    } else if (l.kind == kLightCone) {
      ++cones;
    } else {
      // Lights that are neither spheres nor cones are still reported, so the tallies add up to the
      // number of lights in the scene.
      ++others;
    }
  }
  const runtime::Camera& c = scene.camera;
  // Widened before multiplying, so a large product does not overflow 32 bits. Two views of 300
  // items give 600 indices, 0 to 599.
  const int64_t indices = int64_t{layout.views} * layout.items;
  char line[256];
  std::string out = "items: " + Count(spheres, "sphere", "spheres") + ", " +
                    Count(cones, "cone", "cones") + ", " +
                    Count(others, "light of another kind", "lights of other kinds") + ", " +
                    Count(static_cast<int64_t>(scene.boxes.size()), "box", "boxes") + "\n";
  std::snprintf(
      line, sizeof line, "grid: %d x %d cells (screen %d x %d, tiles %d x %d), %s, %d view%s\n",
      layout.columns, layout.rows, c.screenWidth, c.screenHeight, c.tileWidth, c.tileHeight,
      c.projection == runtime::Projection::Perspective ? "perspective" : "orthographic",
      layout.views, layout.views == 1 ? "" : "s");
  out += line;
  std::snprintf(line, sizeof line, "job indices: %lld (0 to %lld), %d thread%s\n",
                static_cast<long long>(indices), static_cast<long long>(indices - 1), threads,
                threads == 1 ? "" : "s");
  out += line;
  for (int32_t v = 0; v < layout.views; ++v) {
    // The vector needs an entry for each view, in view order, as the index is not checked.
    const ViewCoverage& cv = coverage[static_cast<size_t>(v)];
    std::snprintf(line, sizeof line,
                  "cells covered, view %d: %lld item cells; %lld of %lld grid cells covered by at "
                  "least one item\n",
                  v, static_cast<long long>(cv.itemCells), static_cast<long long>(cv.coveredCells),
                  static_cast<long long>(int64_t{layout.columns} * layout.rows));
    out += line;
  }
  // A job of 0.002 s over 4000 indices prints 2.000 ms and 0.500 us per index; with no indices the
  // second figure is 0 instead of a division by zero.
  std::snprintf(line, sizeof line, "time: %.3f ms, %.3f us per index\n", seconds * 1e3,
                indices > 0 ? seconds * 1e6 / static_cast<double>(indices) : 0.0);
  out += line;
  return out;
}

}  // namespace footprint::tools
