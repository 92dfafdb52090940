// Compiled once per instruction set (see core/lanes.h). Each block below carries, above it, the
// scalar lines of MarkBallLine (footprint_perspective_light.cpp) that it performs in every lane.
#include "lights/perspective_ball_lines.h"

#include "core/lanes.h"

namespace footprint::FOOTPRINT_LANE_NAMESPACE {
namespace {

// WithinConeAngle(x, c, a, cos h): Dot(Normalize(x - c), a) >= cos h, with
// Normalize(v) = v (1 / sqrt((v.x^2 + v.y^2) + v.z^2)) and Dot summed (x + y) + z.
struct ConeTest {
  Floats cx, cy, cz, ax, ay, az, cosHalfAngle;
};

inline Ints WithinConeAngle(const ConeTest& t, Floats x, Floats y, Floats z) {
  const Floats vx = x - t.cx;
  const Floats vy = y - t.cy;
  const Floats vz = z - t.cz;
  const Floats inverse = Splat(1.0f) / Sqrt(((vx * vx) + (vy * vy)) + (vz * vz));
  const Floats nx = vx * inverse;
  const Floats ny = vy * inverse;
  const Floats nz = vz * inverse;
  return (((nx * t.ax) + (ny * t.ay)) + (nz * t.az)) >= t.cosHalfAngle;
}

}  // namespace

void ScanPerspectiveBallLines(FootprintJob& job, const PerspectiveLight& light, bool isCone) {
  const ColumnMapping mapping = ColumnMappingOf(job);
  const Floats nearPlane = Splat(job.nearPlane);
  const Floats farPlane = Splat(job.farPlane);
  const Floats one = Splat(1.0f);
  const ConeTest cone{Splat(light.c.x),         Splat(light.c.y), Splat(light.c.z),
                      Splat(light.a.x),         Splat(light.a.y), Splat(light.a.z),
                      Splat(light.cosHalfAngle)};
  const Floats cy = Splat(light.c.y);
  const Floats cx = Splat(light.c.x);
  const Floats d = Splat(light.d);
  // c.x * 0: an infinite centre turns into NaN here, as in the full product.
  const Floats cxTimesZero = Splat(light.c.x * 0.0f);
  const Floats rangeSquared = Splat(light.rangeSquared);

  // The section circles: per plane z, rhoZ2 = R^2 - (p.z + z)^2, formed as in the scalar step.
  // A plane the ball does not reach (rhoZ2 negative or NaN) makes every half-width NaN, whose
  // crossings MarkColumn would drop: such a plane is skipped, as in the scalar step.
  const bool sections = job.nearPlane <= job.farPlane;
  const float planes[2] = {job.nearPlane, job.farPlane};
  Floats planeZ[2], rhoZ2[2];
  bool reached[2];
  for (int32_t n = 0; n < 2; ++n) {
    const float offset = light.p.z + planes[n];
    const float r2 = light.rangeSquared - (offset * offset);
    planeZ[n] = Splat(planes[n]);
    rhoZ2[n] = Splat(r2);
    reached[n] = r2 >= 0.0f;
  }
  const Floats px = Splat(light.p.x);
  const Floats py = Splat(light.p.y);

  ScanRowLinesInLanes(job, [&](Floats y, LineSpans& spans) {
    // q = 1 / sqrt((y * y) + 1); tangent (0, y q, q); normal (0, q, -(y q))
    const Floats q = one / Sqrt((y * y) + one);
    const Floats tangentY = y * q;
    const Floats tangentZ = q;
    const Floats normalY = q;
    const Floats normalZ = -(y * q);

    // distance = ((c.x * 0) + (c.y * normalY)) + (d * normalZ); rho = sqrt(R^2 - distance^2)
    const Floats distance = (cxTimesZero + (cy * normalY)) + (d * normalZ);
    const Floats rho = Sqrt(rangeSquared - (distance * distance));
    // mi = ((c.x * 0) + (c.y * tangentY)) + (d * tangentZ)
    const Floats mi = (cxTimesZero + (cy * tangentY)) + (d * tangentZ);

    // TangentPoints(mi, c.x, rho)
    const Floats mj = cx;
    const Floats l2 = (mi * mi) + (mj * mj);
    const Floats s = Sqrt(l2 - (rho * rho));
    const Floats s2 = s * s;
    const Floats w = s * rho;
    const Floats plusI = ((mi * s2) - (mj * w)) / l2;
    const Floats plusJ = ((mj * s2) + (mi * w)) / l2;
    const Floats minusI = ((mi * s2) + (mj * w)) / l2;
    const Floats minusJ = ((mj * s2) - (mi * w)) / l2;

    // x = (t.j, t.i * tangentY, t.i * tangentZ); if in depth range and lit: MarkColumn(x.x / x.z)
    const Floats ti[2] = {plusI, minusI};
    const Floats tj[2] = {plusJ, minusJ};
    for (int32_t n = 0; n < 2; ++n) {
      const Floats xx = tj[n];
      const Floats xy = ti[n] * tangentY;
      const Floats xz = ti[n] * tangentZ;
      Ints taken = InDepthRange(nearPlane, farPlane, xz);
      if (isCone) taken &= WithinConeAngle(cone, xx, xy, xz);
      MarkColumns(mapping, xx / xz, taken, spans);
    }

    if (!sections) return;
    for (int32_t n = 0; n < 2; ++n) {
      if (!reached[n]) continue;
      // yz = y * z; height = yz - p.y; w = sqrt(rhoZ2 - height^2); x = p.x -+ w
      const Floats z = planeZ[n];
      const Floats yz = y * z;
      const Floats height = yz - py;
      const Floats halfWidth = Sqrt(rhoZ2[n] - (height * height));
      const Floats xs[2] = {px - halfWidth, px + halfWidth};
      for (const Floats x : xs) {
        // if lit: MarkColumn(x / z)
        Ints taken = SplatInt(-1);
        if (isCone) taken = WithinConeAngle(cone, x, yz, z);
        MarkColumns(mapping, x / z, taken, spans);
      }
    }
  });
}

}  // namespace footprint::FOOTPRINT_LANE_NAMESPACE
