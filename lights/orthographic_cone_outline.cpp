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
// when v . a reaches |v| cos h less a small angular slack (about 0.0001 + eps / |v| radians, so
// rounding cannot reject a point that lies on the surface) and does not pass the base plane.
bool OnLateralSurface(const OrthoLight& light, const OrthoConeFrame& frame, float3 x) {
  const float3 v = x - light.c;
  const float length = std::sqrt(LengthSquared(v));
  const float along = Dot(v, light.a);
  const float lowest = (length * light.cosH) - (((0.0001f * length) + frame.eps) * light.sinH);
  return along >= lowest && along <= light.range * light.cosH;
}

void BuildFrame(const FootprintJob& job, const OrthoLight& light, OrthoConeFrame& frame) {
  const float3 a = light.a;
  frame.b = light.c + a * (light.range * light.cosH);
  frame.r = light.range * light.sinH;
  // Any direction far from the axis gives a well-conditioned cross product.
  const float3 helper = std::fabs(a.x) < 0.5f ? float3{1.0f, 0.0f, 0.0f} : float3{0.0f, 1.0f, 0.0f};
  frame.t1 = Normalize(Cross(a, helper));
  frame.t2 = Cross(a, frame.t1);
  frame.eps = (std::sqrt(LengthSquared(light.c)) + light.range) * 0.00001f;

  // The base circle's depths reach b.z +- R sin(angle between the axis and the depth axis); the
  // clamps keep the sine real when rounding pushes a.z^2 past 1, and turn a NaN axis into 1.
  const float phi = std::sqrt(MaxOr(MinOr(1.0f - (a.z * a.z), 1.0f), 0.0f));
  const float zLow = frame.b.z - (phi * frame.r);
  const float zHigh = frame.b.z + (phi * frame.r);
  if (light.d != light.d) {
    frame.zMin = zLow;
    frame.zMax = zHigh;
  } else {
    frame.zMin = MinOr(zLow, light.d);
    frame.zMax = MaxOr(zHigh, light.d);
  }
  frame.nearStraddled = frame.zMin <= job.nearPlane && job.nearPlane <= frame.zMax;
  frame.farStraddled = frame.zMin <= job.farPlane && job.farPlane <= frame.zMax;
}

// The base circle's points of least and greatest y and x: the radius that points along the
// part of the view's y (or x) axis lying in the base plane.
void MarkBaseCircleExtremes(FootprintJob& job, const OrthoLight& light,
                            const OrthoConeFrame& frame) {
  const float3 a = light.a;
  const float3 vy = Normalize(float3{0.0f, 1.0f, 0.0f} - a * a.y) * frame.r;
  const float3 vx = Normalize(float3{1.0f, 0.0f, 0.0f} - a * a.x) * frame.r;
  const float3 extremes[4] = {frame.b - vy, frame.b + vy, frame.b - vx, frame.b + vx};
  for (const float3& x : extremes) {
    if (InDepthRange(job, x.z)) MarkPoint(job, x.x, x.y);
  }
}

// Where the near and far planes cut the base circle. w is the base plane's direction that keeps
// its depth and q the one that changes it fastest; an axis along the depth axis leaves w NaN and
// no chord. The ends lie on their plane by construction, so they get no depth test.
void MarkBaseCircleChords(FootprintJob& job, const OrthoLight& light, const OrthoConeFrame& frame) {
  const float3 w = Normalize(Cross(light.a, float3{0.0f, 0.0f, 1.0f}));
  const float3 q = Cross(w, light.a);
  const float planes[2] = {job.nearPlane, job.farPlane};
  for (const float z : planes) {
    const float t = (z - frame.b.z) / q.z;
    if (frame.r >= std::fabs(t)) {
      const float3 middle = frame.b + q * t;
      const float halfChord = std::sqrt((frame.r * frame.r) - (t * t));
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
void MarkLateralSection(FootprintJob& job, const OrthoLight& light, const OrthoConeFrame& frame,
                        float k, float z) {
  const float3 a = light.a;
  const float sin2 = light.sinH * light.sinH;
  const float cos2 = light.cosH * light.cosH;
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
    if (OnLateralSurface(light, frame, x)) MarkPoint(job, x.x, x.y);
  }
}

// The two lines of the lateral surface, apex to base circle, along which the depth axis grazes
// it. The surface's direction at angle phi around the axis is a cos h + sin h (t1 cos phi +
// t2 sin phi); its normal is at right angles to the depth axis where cos(phi - phi_view) = kappa,
// phi_view being the angle of the view direction's part across the axis. When the view direction
// lies within the cone's angle there is no such line; when the axis points straight away, every
// line grazes and n has no direction, so the disc of the base circle alone is the outline.
void BuildSilhouetteEdges(const OrthoLight& light, OrthoConeFrame& frame) {
  const float3 a = light.a;
  frame.g1 = frame.g2 = float3{0.0f, 0.0f, 0.0f};
  if (-a.z >= light.cosH) return;

  const float nx = -frame.t1.z;
  const float ny = -frame.t2.z;
  const float across2 = (nx * nx) + (ny * ny);
  if (across2 == 0.0f) return;

  const float inverse = 1.0f / std::sqrt(across2);
  const float hx = nx * inverse;
  const float hy = ny * inverse;
  const float kappa =
      MaxOr(MinOr(((frame.r / (light.range * light.cosH)) * (-a.z)) * inverse, 1.0f), -1.0f);
  const float omega = std::sqrt(1.0f - (kappa * kappa));

  const float e1x = (hx * kappa) + ((-hy) * omega);
  const float e1y = (hy * kappa) + (hx * omega);
  const float e2x = (hx * kappa) - ((-hy) * omega);
  const float e2y = (hy * kappa) - (hx * omega);

  const float spread = frame.r / light.range;
  const float3 axial = a * light.cosH;
  frame.g1 = (axial + ((frame.t1 * e1x) + (frame.t2 * e1y)) * spread) * light.range;
  frame.g2 = (axial + ((frame.t1 * e2x) + (frame.t2 * e2y)) * spread) * light.range;
}

// Where the row line at height y meets the base circle: in the circle's coordinates along
// (t1, t2) the points of height y lie on a line whose normal is beta = (t1.y, t2.y).
void MarkBaseCircleCrossings(const FootprintJob& job, const OrthoConeFrame& frame, float y,
                             RowSpan& lineSpan) {
  const float bx = frame.t1.y;
  const float by = frame.t2.y;
  const float beta2 = (bx * bx) + (by * by);
  const float below = frame.b.y - y;
  const float distance2 = (below * below) / beta2;
  const float r2 = frame.r * frame.r;
  if (beta2 == 0.0f || distance2 > r2) return;

  const float lambda = (y - frame.b.y) / beta2;
  const float halfChord = std::sqrt(r2 - distance2);
  const float inverse = 1.0f / std::sqrt(beta2);
  const float rx = (-by) * inverse;
  const float ry = bx * inverse;
  const float q1[2] = {(lambda * bx) + (halfChord * rx), (lambda * bx) - (halfChord * rx)};
  const float q2[2] = {(lambda * by) + (halfChord * ry), (lambda * by) - (halfChord * ry)};
  for (int n = 0; n < 2; ++n) {
    const float3 x = (frame.b + frame.t1 * q1[n]) + frame.t2 * q2[n];
    if (InDepthRange(job, x.z)) MarkColumn(job, x.x, lineSpan);
  }
}

// A silhouette edge meets the row line where its height has risen by dy; tau re-measures the
// point along the edge so that only the segment from the apex to the base circle counts. A zero
// edge, or one that runs level (g.y = 0), gives NaN and marks nothing.
void MarkSilhouetteCrossings(const FootprintJob& job, const OrthoLight& light,
                             const OrthoConeFrame& frame, float dy, RowSpan& lineSpan) {
  const float3 edges[2] = {frame.g1, frame.g2};
  for (const float3& g : edges) {
    const float t = dy / g.y;
    const float3 x = light.c + g * t;
    const float tau = Dot(g, x - light.c) / Dot(g, g);
    if (0.0f <= tau && tau <= 1.0f && InDepthRange(job, x.z)) MarkColumn(job, x.x, lineSpan);
  }
}

// Where the row line crosses the lateral surface's section in the plane at depth offset k: the
// double cone restricted to height dy and offset k is a quadratic in the x offset u.
void MarkLateralCrossings(const FootprintJob& job, const OrthoLight& light,
                          const OrthoConeFrame& frame, float dy, float k, float z,
                          RowSpan& lineSpan) {
  const float3 a = light.a;
  const float cos2 = light.cosH * light.cosH;
  const float mu = (dy * a.y) + (a.z * k);
  const float qb = a.x * mu;
  const float qc = (mu * mu) - (((dy * dy) + (k * k)) * cos2);
  const float qa = (a.x * a.x) - cos2;
  const RootPair roots = StableRoots(qa, qb, qc);
  const float offsets[2] = {roots.first, roots.second};
  for (const float u : offsets) {
    const float3 x{light.p.x + u, light.p.y + dy, z};
    if (OnLateralSurface(light, frame, x)) MarkColumn(job, x.x, lineSpan);
  }
}

}  // namespace

void MarkOrthoConeOutline(FootprintJob& job, const OrthoLight& light, OrthoConeFrame& frame) {
  BuildFrame(job, light, frame);
  MarkBaseCircleExtremes(job, light, frame);
  MarkBaseCircleChords(job, light, frame);
  // A lateral section exists only in a plane that cuts the cone between apex and base.
  if (frame.nearStraddled) MarkLateralSection(job, light, frame, light.o1, job.nearPlane);
  if (frame.farStraddled) MarkLateralSection(job, light, frame, light.o2, job.farPlane);
  BuildSilhouetteEdges(light, frame);
}

void MarkOrthoConeLine(const FootprintJob& job, const OrthoLight& light,
                       const OrthoConeFrame& frame, float y, float dy, RowSpan& lineSpan) {
  MarkBaseCircleCrossings(job, frame, y, lineSpan);
  MarkSilhouetteCrossings(job, light, frame, dy, lineSpan);
  if (frame.nearStraddled) {
    MarkLateralCrossings(job, light, frame, dy, light.o1, job.nearPlane, lineSpan);
  }
  if (frame.farStraddled) {
    MarkLateralCrossings(job, light, frame, dy, light.o2, job.farPlane, lineSpan);
  }
}

}  // namespace footprint
