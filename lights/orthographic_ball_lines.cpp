// Compiled once per instruction set (see core/lanes.h). Each block carries, above it, the scalar
// lines of MarkBallLine (footprint_orthographic_light.cpp) that it performs in every
// lane.
#include "lights/orthographic_ball_lines.h"

#include "core/lanes.h"

namespace footprint::FOOTPRINT_LANE_NAMESPACE {

void ScanOrthographicBallLines(FootprintJob& job, const OrthographicLight& light, bool isCone,
                               const SectionPlane planes[3]) {
  const ColumnMapping mapping = ColumnMappingOf(job);
  const Floats px = Splat(light.p.x);
  const Floats py = Splat(light.p.y);
  const Floats ax = Splat(light.a.x);
  const Floats ay = Splat(light.a.y);
  const Floats az = Splat(light.a.z);
  const Floats cosHalfAngle = Splat(light.cosHalfAngle);
  const Floats one = Splat(1.0f);
  Floats radius2[3], offset[3];
  for (int32_t i = 0; i < 3; ++i) {
    radius2[i] = Splat(planes[i].radius2);
    offset[i] = Splat(planes[i].offset);
  }

  ScanRowLinesInLanes(job, [&](Floats y, LineSpans& spans) {
    // dy = y - p.y
    const Floats dy = y - py;
    for (int32_t i = 0; i < 3; ++i) {
      if (!planes[i].inUse) continue;
      // w = sqrt(radius2 - dy^2); x = p.x -+ w
      const Floats w = Sqrt(radius2[i] - (dy * dy));
      const Floats xs[2] = {px - w, px + w};
      for (const Floats x : xs) {
        Ints taken = SplatInt(-1);
        if (isCone) {
          // PassesAngleTest((x - p.x, dy, offset), a, cos h):
          // Dot(v (1 / sqrt((v.x^2 + v.y^2) + v.z^2)), a) >= cos h
          const Floats vx = x - px;
          const Floats vz = offset[i];
          const Floats inverse = one / Sqrt(((vx * vx) + (dy * dy)) + (vz * vz));
          const Floats nx = vx * inverse;
          const Floats ny = dy * inverse;
          const Floats nz = vz * inverse;
          taken = (((nx * ax) + (ny * ay)) + (nz * az)) >= cosHalfAngle;
        }
        // MarkColumn(x)
        MarkColumns(mapping, x, taken, spans);
      }
    }
  });
}

}  // namespace footprint::FOOTPRINT_LANE_NAMESPACE
