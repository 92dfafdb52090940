// Sphere and cone lights under a perspective projection.
//
// The light's image is bounded by single points (the centre, the four silhouette points where
// lines of sight graze the ball, the extremes of the discs where the ball crosses the near and
// far planes, and for a cone its own outline points) and filled line by line: on every row line
// the leftmost and rightmost lines of sight through the outline widen the rows on both sides.
// A cone keeps only the ball's points within its half angle and adds its base circle, lateral
// sections and silhouette edges (perspective_cone_outline.cpp).
//
// Non-existent geometry needs no test of its own: a plane that misses the ball, or an eye inside
// a circle, puts a negative number under a square root, and the NaN that comes out fails every
// ordered comparison or is dropped by MarkPoint and MarkColumn. The one test made is a shortcut
// with the same result: a near or far plane that the ball does not reach is skipped, since all
// its points would be NaN.
#include <cmath>
#include <initializer_list>

#include "core/four_lanes.h"
#include "core/marking.h"
#include "lights/cone_angle.h"
#include "lights/footprint_light.h"
#include "lights/light_math.h"
#include "lights/perspective_ball_lines.h"
#include "lights/perspective_cone_lines.h"
#include "lights/perspective_cone_outline.h"
#include "lights/perspective_light.h"
#include "lights/tangent_points.h"

namespace footprint {
namespace {

// A sphere keeps every point of its ball; a cone only those within its half angle.
// (This runs on every row line; marked inline so the compiler folds it into the line step
// instead of passing points through the stack.)
inline bool InLight(const PerspectiveLight& light, bool isCone, float3 x) {
  return !isCone || WithinConeAngle(x, light.c, light.a, light.cosHalfAngle);
}

void MarkIfLit(FootprintJob& job, const PerspectiveLight& light, bool isCone, float3 x) {
  if (InDepthRange(job, x.z) && InLight(light, isCone, x)) MarkPoint(job, x.x / x.z, x.y / x.z);
}

// Four planes through the eye bound the ball's image: two contain the view's x axis and touch
// the ball below and above, two contain the y axis and touch it left and right. Their points of
// contact lie in the centre's (y, depth) and (x, depth) planes.
void MarkSilhouettePoints(FootprintJob& job, const PerspectiveLight& light, bool isCone) {
  const float3 c = light.c;
  const TangentPair vertical = TangentPoints(c.y, light.d, light.range);
  for (const PlanePoint& t : {vertical.plus, vertical.minus}) {
    MarkIfLit(job, light, isCone, float3{c.x, t.i, t.j});
  }
  const TangentPair horizontal = TangentPoints(c.x, light.d, light.range);
  for (const PlanePoint& t : {horizontal.plus, horizontal.minus}) {
    MarkIfLit(job, light, isCone, float3{t.i, c.y, t.j});
  }
}

// MarkSilhouettePoints with the four points side by side, one per lane (vertical t+, t-,
// horizontal t+, t-), every lane with the operations of TangentPoints, WithinConeAngle and the
// division by depth in their order; they are marked in the same order. The form above stays the
// reference, and the scalar library's only path.
void MarkSilhouettePointsInLanes(FootprintJob& job, const PerspectiveLight& light, bool isCone) {
  const float3 c = light.c;
  // TangentPoints(mi, mj, rho): l2 = (mi mi) + (mj mj); s = sqrt(l2 - (rho rho)); s2 = s s;
  // w = s rho; t+ = (((mi s2) - (mj w)) / l2, ((mj s2) + (mi w)) / l2),
  // t- = (((mi s2) + (mj w)) / l2, ((mj s2) - (mi w)) / l2)
  const Float4 mi{c.y, c.y, c.x, c.x};
  const Float4 mj = Splat4(light.d);
  const Float4 rho = Splat4(light.range);
  const Float4 l2 = (mi * mi) + (mj * mj);
  const Float4 s = Sqrt4(l2 - (rho * rho));
  const Float4 s2 = s * s;
  const Float4 w = s * rho;
  const Int4 plus{-1, 0, -1, 0};
  const Float4 ti = (plus ? (mi * s2) - (mj * w) : (mi * s2) + (mj * w)) / l2;
  const Float4 tj = (plus ? (mj * s2) + (mi * w) : (mj * s2) - (mi * w)) / l2;

  // X = (c.x, t.i, t.j) for the vertical pair, (t.i, c.y, t.j) for the horizontal one.
  const Int4 vertical{-1, -1, 0, 0};
  const Float4 x = vertical ? Splat4(c.x) : ti;
  const Float4 y = vertical ? ti : Splat4(c.y);
  const Float4 z = tj;
  // InDepthRange(job, X.z)
  Int4 marked = (Splat4(job.nearPlane) <= z) & (z <= Splat4(job.farPlane));
  if (isCone) {
    // WithinConeAngle(X, c, a, cos h): v = X - c; n = v (1 / sqrt((v.x^2 + v.y^2) + v.z^2));
    // ((n.x a.x) + (n.y a.y)) + (n.z a.z) >= cos h
    const Float4 vx = x - Splat4(c.x);
    const Float4 vy = y - Splat4(c.y);
    const Float4 vz = z - Splat4(c.z);
    const Float4 inverse = Splat4(1.0f) / Sqrt4(((vx * vx) + (vy * vy)) + (vz * vz));
    const Float4 dot =
        (((vx * inverse) * Splat4(light.a.x)) + ((vy * inverse) * Splat4(light.a.y))) +
        ((vz * inverse) * Splat4(light.a.z));
    marked &= dot >= Splat4(light.cosHalfAngle);
  }
  // MarkPoint(X.x / X.z, X.y / X.z)
  MarkPoints4(job, x / z, y / z, (__m128i)marked);
}

// The extremes of the circles in which the ball crosses the near and far planes. A reversed
// depth range has no planes to cross. A plane that misses the ball (or a NaN radius) gives a NaN
// radius, and every point of that circle would be dropped by MarkPoint; it is skipped instead.
void MarkSectionPoints(FootprintJob& job, const PerspectiveLight& light, bool isCone) {
  if (!(job.nearPlane <= job.farPlane)) return;
  const float3 p = light.p;
  for (const float z : {job.nearPlane, job.farPlane}) {
    const float offset = p.z + z;
    const float rho2 = light.rangeSquared - (offset * offset);
    if (!(rho2 >= 0.0f)) continue;
    const float rho = std::sqrt(rho2);
    const float3 points[4] = {
        {p.x, p.y - rho, z}, {p.x, p.y + rho, z}, {p.x - rho, p.y, z}, {p.x + rho, p.y, z}};
    for (const float3& x : points) {
      if (InLight(light, isCone, x)) MarkPoint(job, x.x / x.z, x.y / x.z);
    }
  }
}

// The ball's crossings with the plane through the eye and the row line at view-plane y, which
// holds every point (x, y depth, depth). The plane cuts the ball in a circle; the two lines from
// the eye that touch it are the leftmost and rightmost lines of sight through the ball on this
// line. Where the ball reaches past the near or far plane, the line's crossings with that
// plane's section circle close the outline. The x components of the centre enter multiplied by
// zero on purpose: an infinite centre must turn into NaN here, as it does in the full product.
void MarkBallLine(const FootprintJob& job, const PerspectiveLight& light, bool isCone, float y,
                  RowSpan& lineSpan) {
  const float3 c = light.c;
  const float q = 1.0f / std::sqrt((y * y) + 1.0f);
  const float tangentY = y * q;  // unit vector of the plane at right angles to x: (0, y q, q)
  const float tangentZ = q;
  const float normalY = q;  // the plane's unit normal: (0, q, -(y q))
  const float normalZ = -(y * q);

  const float distance = ((c.x * 0.0f) + (c.y * normalY)) + (light.d * normalZ);
  const float rho = std::sqrt(light.rangeSquared - (distance * distance));
  const float mi = ((c.x * 0.0f) + (c.y * tangentY)) + (light.d * tangentZ);
  const TangentPair tangents = TangentPoints(mi, c.x, rho);
  for (const PlanePoint& t : {tangents.plus, tangents.minus}) {
    const float3 x{t.j, t.i * tangentY, t.i * tangentZ};
    if (InDepthRange(job, x.z) && InLight(light, isCone, x)) MarkColumn(job, x.x / x.z, lineSpan);
  }

  if (!(job.nearPlane <= job.farPlane)) return;
  const float3 p = light.p;
  for (const float z : {job.nearPlane, job.farPlane}) {
    const float offset = p.z + z;
    const float rhoZ2 = light.rangeSquared - (offset * offset);
    // A plane the ball does not reach: rhoZ2 - height^2 is negative (or NaN) on every line, the
    // half-width NaN, and MarkColumn would drop both crossings.
    if (!(rhoZ2 >= 0.0f)) continue;
    const float yz = y * z;
    const float height = yz - p.y;
    const float w = std::sqrt(rhoZ2 - (height * height));
    for (const float x : {p.x - w, p.x + w}) {
      if (InLight(light, isCone, float3{x, yz, z})) MarkColumn(job, x / z, lineSpan);
    }
  }
}

// Whether the eye lies on the ball's surface, up to what single precision can tell apart: the
// squared distance of the centre differs from the squared range by at most 2^-12 of it. There
// every construction above degenerates at once: the tangent length from the eye is the square
// root of a difference that rounding decides, the silhouette and tangent points collapse onto
// the eye, and the section circle of a near plane close to the eye vanishes when its offset
// from the centre rounds to the range. Seen from the eye the ball then fills at least an open
// half of the view around its centre's direction (the whole view when the eye is inside), so
// when it reaches the near plane at all the light is given every cell, a conservative answer
// for spheres and for cones of every angle alike. Far from the surface the tests below fail and
// the outline is traced as usual. A NaN or infinite quantity fails them too.
bool EyeOnBallSurface(const FootprintJob& job, const PerspectiveLight& light) {
  const float3 c = light.c;
  const float distance2 = ((c.x * c.x) + (c.y * c.y)) + (light.d * light.d);
  const float gap = distance2 - light.rangeSquared;
  return std::fabs(gap) <= light.rangeSquared * 0x1p-12f && job.nearPlane <= job.farPlane &&
         light.d + light.range >= job.nearPlane;
}

}  // namespace

PerspectiveLight ReadPerspectiveLight(const FootprintJob& job, const LightRecord& record,
                                      bool& isCone) {
  isCone = record.kind == kLightCone;
  const float4x4& m = job.worldToView[job.viewIndex];
  PerspectiveLight light{};
  light.p = TransformPoint(m, record.position);
  light.d = -light.p.z;
  light.c = float3{light.p.x, light.p.y, light.d};
  light.range = record.range;
  light.rangeSquared = record.range * record.range;
  if (isCone) {
    // A sphere's outline does not depend on an axis or an angle: only cones pay for the
    // normalisation and the cosine.
    light.u = Normalize(TransformDirection(m, record.forward));
    light.a = float3{light.u.x, light.u.y, -light.u.z};
    light.halfAngle = HalfAngleRadians(record.coneAngle);
    light.cosHalfAngle = ConeCosine(light.halfAngle);
    if (ConeCoversWholeBall(light.cosHalfAngle)) isCone = false;
  }
  return light;
}

void ScanPerspectiveBallLines(FootprintJob& job, const PerspectiveLight& light, bool isCone) {
  if (RunLaneKernel(FOOTPRINT_LANE_KERNEL(ScanPerspectiveBallLines), job, light, isCone)) return;
  ScanRowLines(job,
               [&](float y, RowSpan& lineSpan) { MarkBallLine(job, light, isCone, y, lineSpan); });
}

void ScanPerspectiveConeLines(FootprintJob& job, const PerspectiveLight& light,
                              const PerspectiveConeFrame& cone) {
  if (RunLaneKernel(FOOTPRINT_LANE_KERNEL(ScanPerspectiveConeLines), job, light, cone)) return;
  ScanRowLines(job, [&](float y, RowSpan& lineSpan) {
    MarkPerspectiveConeLine(job, light, cone, y, lineSpan);
  });
}

void FootprintPerspectiveLight(FootprintJob& job, int32_t item) {
  const LightRecord& record = static_cast<const LightRecord*>(job.lights.buffer)[item];
  if (!IsFootprintLightKind(record.kind)) return;
  bool isCone = false;
  const PerspectiveLight light = ReadPerspectiveLight(job, record, isCone);
  if (EyeOnBallSurface(job, light)) {
    MarkEveryCell(job);
    WriteRowRange(job);
    return;
  }
  if (InDepthRange(job, light.d)) MarkPoint(job, light.p.x / light.d, light.p.y / light.d);

  if (gInstructionSet == InstructionSet::kScalar) {
    MarkSilhouettePoints(job, light, isCone);
  } else {
    MarkSilhouettePointsInLanes(job, light, isCone);
  }
  MarkSectionPoints(job, light, isCone);
  PerspectiveConeFrame cone;
  if (isCone) MarkPerspectiveConeOutline(job, light, cone);
  if (isCone && IsNearlyClosedCone(light.cosHalfAngle)) {
    MarkAxisPlaneCrossings(job, light.c, light.a, light.range, true);
  }

  ClampRowRange(job);
  if (isCone) ScanPerspectiveConeLines(job, light, cone);
  ScanPerspectiveBallLines(job, light, isCone);
  WriteRowRange(job);
}

}  // namespace footprint
