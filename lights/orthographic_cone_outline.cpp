#include "lights/orthographic_cone_outline.h"

#include <cmath>

#include "core/marking.h"
#include "lights/light_math.h"

namespace footprint {

namespace {

// The first operand unless it is strictly beyond the bound: a NaN gives way to the bound, so the
// clamps built from these never produce a NaN themselves.
float MinOr(float x, float bound) {
  return x < bound ? x : bound;
}
float MaxOr(float x, float bound) {
  return x > bound ? x : bound;
}

// The quadratics below find points on the double cone (v . a)^2 = cos^2 h |v|^2, which also holds
// the mirror nappe behind the apex and the nappe's continuation past the base. A point is kept
// when v . a reaches |v| cos h less a small angular slack (about 0.0001 + tolerance / |v| radians,
// so rounding cannot reject a point that lies on the surface) and does not pass the base plane.
bool OnLateralSurface(const OrthographicLight& light, const OrthographicConeFrame& cone, float3 x) {
  const float3 v = x - light.c;
  const float length = std::sqrt(LengthSquared(v));
  const float along = Dot(v, light.a);
  const float lowest =
      (length * light.cosHalfAngle) - (((0.0001f * length) + cone.tolerance) * light.sinHalfAngle);
  return along >= lowest && along <= light.range * light.cosHalfAngle;
}

void BuildFrame(const FootprintJob& job, const OrthographicLight& light,
                OrthographicConeFrame& cone) {
  const float3 a = light.a;
  cone.baseCentre = light.c + a * (light.range * light.cosHalfAngle);
  cone.baseRadius = light.range * light.sinHalfAngle;
  // Any direction far from the axis gives a well-conditioned cross product.
  const float3 helper = std::fabs(a.x) < 0.5f ? float3{1.0f, 0.0f, 0.0f} : float3{0.0f, 1.0f, 0.0f};
  cone.baseU = Normalize(Cross(a, helper));
  cone.baseV = Cross(a, cone.baseU);
  cone.tolerance = (std::sqrt(LengthSquared(light.c)) + light.range) * 0.00001f;

  // The base circle's depths reach baseCentre.z +- baseRadius sin(angle between the axis and the
  // depth axis); the clamps keep the sine real when rounding pushes a.z^2 past 1, and turn a NaN
  // axis into 1.
  const float phi = std::sqrt(MaxOr(MinOr(1.0f - (a.z * a.z), 1.0f), 0.0f));
  const float zLow = cone.baseCentre.z - (phi * cone.baseRadius);
  const float zHigh = cone.baseCentre.z + (phi * cone.baseRadius);
  if (light.d != light.d) {
    cone.zMin = zLow;
    cone.zMax = zHigh;
  } else {
    cone.zMin = MinOr(zLow, light.d);
    cone.zMax = MaxOr(zHigh, light.d);
  }
  cone.nearStraddled = cone.zMin <= job.nearPlane && job.nearPlane <= cone.zMax;
  cone.farStraddled = cone.zMin <= job.farPlane && job.farPlane <= cone.zMax;
}

// The base circle's points of least and greatest y and x: the radius that points along the
// part of the view's y (or x) axis lying in the base plane.
void MarkBaseCircleExtremes(FootprintJob& job, const OrthographicLight& light,
                            const OrthographicConeFrame& cone) {
  const float3 a = light.a;
  const float3 vy = Normalize(float3{0.0f, 1.0f, 0.0f} - a * a.y) * cone.baseRadius;
  const float3 vx = Normalize(float3{1.0f, 0.0f, 0.0f} - a * a.x) * cone.baseRadius;
  const float3 extremes[4] = {cone.baseCentre - vy, cone.baseCentre + vy, cone.baseCentre - vx,
                              cone.baseCentre + vx};
  for (const float3& x : extremes) {
    if (InDepthRange(job, x.z)) MarkPoint(job, x.x, x.y);
  }
}

// Where the near and far planes cut the base circle. w is the base plane's direction that keeps
// its depth and q the one that changes it fastest; an axis along the depth axis leaves w NaN and
// no chord. The ends lie on their plane by construction, so they get no depth test.
void MarkBaseCircleChords(FootprintJob& job, const OrthographicLight& light,
                          const OrthographicConeFrame& cone) {
  const float3 w = Normalize(Cross(light.a, float3{0.0f, 0.0f, 1.0f}));
  const float3 q = Cross(w, light.a);
  const float planes[2] = {job.nearPlane, job.farPlane};
  for (const float z : planes) {
    const float t = (z - cone.baseCentre.z) / q.z;
    if (cone.baseRadius >= std::fabs(t)) {
      const float3 middle = cone.baseCentre + q * t;
      const float halfChord = std::sqrt((cone.baseRadius * cone.baseRadius) - (t * t));
      const float3 end1 = middle + w * halfChord;
      const float3 end2 = middle - w * halfChord;
      MarkPoint(job, end1.x, end1.y);
      MarkPoint(job, end2.x, end2.y);
    }
  }
}

// The lateral surface's section by the plane at depth offset k from the apex is a conic; its
// points of extreme y solve A y^2 + 2 B y + C = 0 (the conic's tangent runs along x there), and
// the x that goes with each root lies on the conic's axis of symmetry in that direction. The same
// with x and y exchanged gives the extremes in x.
void MarkLateralSection(FootprintJob& job, const OrthographicLight& light,
                        const OrthographicConeFrame& cone, float k, float z) {
  const float3 a = light.a;
  const float sin2 = light.sinHalfAngle * light.sinHalfAngle;
  const float cos2 = light.cosHalfAngle * light.cosHalfAngle;
  const float qa = (a.z * a.z) - sin2;

  const RootPair heights = StableRoots(qa, k * ((-a.y) * a.z), (k * k) * ((a.y * a.y) - sin2));
  const RootPair widths = StableRoots(qa, k * ((-a.x) * a.z), (k * k) * ((a.x * a.x) - sin2));
  const float xDivisor = (a.x * a.x) - cos2;
  const float yDivisor = (a.y * a.y) - cos2;

  const float eta[2] = {heights.first, heights.second};
  const float xi[2] = {widths.first, widths.second};
  float3 points[4];
  for (int n = 0; n < 2; ++n) {
    const float across = (((eta[n] * a.y) + (k * a.z)) * (-a.x)) / xDivisor;
    points[n] = {light.p.x + across, light.p.y + eta[n], z};
  }
  for (int n = 0; n < 2; ++n) {
    const float up = (((xi[n] * a.x) + (k * a.z)) * (-a.y)) / yDivisor;
    points[2 + n] = {light.p.x + xi[n], light.p.y + up, z};
  }
  for (const float3& x : points) {
    if (OnLateralSurface(light, cone, x)) MarkPoint(job, x.x, x.y);
  }
}

// The two lines of the lateral surface, apex to base circle, along which the depth axis grazes
// it. The surface's direction at angle phi around the axis is a cos h + sin h (U cos phi +
// V sin phi); its normal is at right angles to the depth axis where cos(phi - phi_view) = kappa,
// phi_view being the angle of the view direction's part across the axis. When the view direction
// lies within the cone's angle there is no such line; when the axis points straight away, every
// line grazes and n has no direction, so the disc of the base circle alone is the outline.
void BuildSilhouetteEdges(const OrthographicLight& light, OrthographicConeFrame& cone) {
  const float3 a = light.a;
  cone.edge1 = cone.edge2 = float3{0.0f, 0.0f, 0.0f};
  if (-a.z >= light.cosHalfAngle) return;

  const float nx = -cone.baseU.z;
  const float ny = -cone.baseV.z;
  const float across2 = (nx * nx) + (ny * ny);
  if (across2 == 0.0f) return;

  const float inverse = 1.0f / std::sqrt(across2);
  const float hx = nx * inverse;
  const float hy = ny * inverse;
  const float kappa = MaxOr(
      MinOr(((cone.baseRadius / (light.range * light.cosHalfAngle)) * (-a.z)) * inverse, 1.0f),
      -1.0f);
  const float omega = std::sqrt(1.0f - (kappa * kappa));

  const float e1x = (hx * kappa) + ((-hy) * omega);
  const float e1y = (hy * kappa) + (hx * omega);
  const float e2x = (hx * kappa) - ((-hy) * omega);
  const float e2y = (hy * kappa) - (hx * omega);

  const float spread = cone.baseRadius / light.range;
  const float3 axial = a * light.cosHalfAngle;
  cone.edge1 = (axial + ((cone.baseU * e1x) + (cone.baseV * e1y)) * spread) * light.range;
  cone.edge2 = (axial + ((cone.baseU * e2x) + (cone.baseV * e2y)) * spread) * light.range;
}

// Where the row line at height y meets the base circle: in the circle's coordinates along
// (U, V) the points of height y lie on a line whose normal is beta = (U.y, V.y).
void MarkBaseCircleCrossings(const FootprintJob& job, const OrthographicConeFrame& cone, float y,
                             RowSpan& lineSpan) {
  const float bx = cone.baseU.y;
  const float by = cone.baseV.y;
  const float beta2 = (bx * bx) + (by * by);
  const float below = cone.baseCentre.y - y;
  const float distance2 = (below * below) / beta2;
  const float r2 = cone.baseRadius * cone.baseRadius;
  if (beta2 == 0.0f || distance2 > r2) return;

  const float lambda = (y - cone.baseCentre.y) / beta2;
  const float halfChord = std::sqrt(r2 - distance2);
  const float inverse = 1.0f / std::sqrt(beta2);
  const float rx = (-by) * inverse;
  const float ry = bx * inverse;
  const float q1[2] = {(lambda * bx) + (halfChord * rx), (lambda * bx) - (halfChord * rx)};
  const float q2[2] = {(lambda * by) + (halfChord * ry), (lambda * by) - (halfChord * ry)};
  for (int n = 0; n < 2; ++n) {
    const float3 x = (cone.baseCentre + cone.baseU * q1[n]) + cone.baseV * q2[n];
    if (InDepthRange(job, x.z)) MarkColumn(job, x.x, lineSpan);
  }
}

// A silhouette edge meets the row line where its height has risen by dy; tau re-measures the
// point along the edge so that only the segment from the apex to the base circle counts. A zero
// edge, or one that runs level (g.y = 0), gives NaN and marks nothing.
void MarkSilhouetteCrossings(const FootprintJob& job, const OrthographicLight& light,
                             const OrthographicConeFrame& cone, float dy, RowSpan& lineSpan) {
  const float3 edges[2] = {cone.edge1, cone.edge2};
  for (const float3& g : edges) {
    const float t = dy / g.y;
    const float3 x = light.c + g * t;
    const float tau = Dot(g, x - light.c) / Dot(g, g);
    if (0.0f <= tau && tau <= 1.0f && InDepthRange(job, x.z)) MarkColumn(job, x.x, lineSpan);
  }
}

// Where the row line crosses the lateral surface's section in the plane at depth offset k: the
// double cone restricted to height dy and offset k is a quadratic in the x offset u.
void MarkLateralCrossings(const FootprintJob& job, const OrthographicLight& light,
                          const OrthographicConeFrame& cone, float dy, float k, float z,
                          RowSpan& lineSpan) {
  const float3 a = light.a;
  const float cos2 = light.cosHalfAngle * light.cosHalfAngle;
  const float mu = (dy * a.y) + (a.z * k);
  const float qb = a.x * mu;
  const float qc = (mu * mu) - (((dy * dy) + (k * k)) * cos2);
  const float qa = (a.x * a.x) - cos2;
  const RootPair roots = StableRoots(qa, qb, qc);
  const float offsets[2] = {roots.first, roots.second};
  for (const float u : offsets) {
    const float3 x{light.p.x + u, light.p.y + dy, z};
    if (OnLateralSurface(light, cone, x)) MarkColumn(job, x.x, lineSpan);
  }
}

}  // namespace

void MarkOrthographicConeOutline(FootprintJob& job, const OrthographicLight& light,
                                 OrthographicConeFrame& cone) {
  BuildFrame(job, light, cone);
  MarkBaseCircleExtremes(job, light, cone);
  MarkBaseCircleChords(job, light, cone);
  // A lateral section exists only in a plane that cuts the cone between apex and base.
  if (cone.nearStraddled) MarkLateralSection(job, light, cone, light.nearOffset, job.nearPlane);
  if (cone.farStraddled) MarkLateralSection(job, light, cone, light.farOffset, job.farPlane);
  BuildSilhouetteEdges(light, cone);
}

void MarkOrthographicConeLine(const FootprintJob& job, const OrthographicLight& light,
                              const OrthographicConeFrame& cone, float y, float dy,
                              RowSpan& lineSpan) {
  MarkBaseCircleCrossings(job, cone, y, lineSpan);
  MarkSilhouetteCrossings(job, light, cone, dy, lineSpan);
  if (cone.nearStraddled) {
    MarkLateralCrossings(job, light, cone, dy, light.nearOffset, job.nearPlane, lineSpan);
  }
  if (cone.farStraddled) {
    MarkLateralCrossings(job, light, cone, dy, light.farOffset, job.farPlane, lineSpan);
  }
}

}  // namespace footprint
