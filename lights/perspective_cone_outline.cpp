#include "lights/perspective_cone_outline.h"

#include <cmath>
#include <initializer_list>

#include "core/four_lanes.h"
#include "core/instruction_set.h"
#include "core/marking.h"
#include "lights/light_math.h"

namespace footprint {
namespace {

// Below this the axis counts as lying along a view axis, or a projected axis as vanishing.
constexpr float kAxisTolerance = 0.000001f;

inline void MarkDepthPoint(FootprintJob& job, float3 x) {
  MarkPoint(job, x.x / x.z, x.y / x.z);
}

// A point found on the cone's double surface (v . a)^2 = cos^2 h |v|^2 belongs to the lit
// nappe when k = v . a is close to |v| cos h (its mirror image behind the apex has
// k = -|v| cos h), and to the part that ends at the base plane when k <= l. The slack
// sin h (|v| 0.0001 + tolerance) absorbs the rounding of the quadratic's roots.
// Inline, like CrossEdge: both run for every row line of a cone.
inline bool OnLateralSurface(const PerspectiveLight& light, const PerspectiveConeFrame& cone,
                             float3 x) {
  const float3 a = light.a;
  const float3 v = x - light.c;
  // Both sums group x and y first and add the depth term last: z^2 + (x^2 + y^2) has the bits
  // of LengthSquared, and a.z v.z + (a.x v.x + a.y v.y) those of Dot.
  const float length = std::sqrt(LengthSquared(v));
  const float k = Dot(a, v);
  const float lower =
      (length * light.cosHalfAngle) - (cone.sinHalfAngle * ((length * 0.0001f) + cone.tolerance));
  return lower <= k && k <= cone.baseDistance;
}

struct Coefficients {
  float alpha, beta;
};

// The two points of the base circle b + U alpha + V beta whose lines of sight touch it in the
// (lateral, depth) plane, lateral being y (horizontal = false) or x. With U's x (or y) component
// zero, the circle's projection on that plane is an ellipse around (b.lateral, b.z) with the
// perpendicular half-axes baseRadius x |U'| and baseRadius x |V'| (U', V' the projected axes).
// Scaled to a unit circle, the eye sits at (p0, q0), and the tangent points from there give the
// coefficients. An eye inside the ellipse makes s NaN; a projected V that vanishes means the
// circle is seen edge-on and its extremes are simply b +- U baseRadius.
void MarkBaseCircleExtremes(FootprintJob& job, const PerspectiveConeFrame& cone, float3 axisU,
                            float3 axisV, bool horizontal) {
  const float3 b = cone.baseCentre;
  const float radius = cone.baseRadius;
  const float bLateral = horizontal ? b.x : b.y;
  const float uLateral = horizontal ? axisU.x : axisU.y;
  const float vLateral = horizontal ? axisV.x : axisV.y;

  Coefficients pairs[2];
  const float lambdaV = std::sqrt((vLateral * vLateral) + (axisV.z * axisV.z));
  if (lambdaV < kAxisTolerance) {
    pairs[0] = {radius, 0.0f};
    pairs[1] = {-radius, 0.0f};
  } else {
    const float lambdaU = std::sqrt((uLateral * uLateral) + (axisU.z * axisU.z));
    const float u0 = uLateral / lambdaU;
    const float u1 = axisU.z / lambdaU;
    const float v0 = vLateral / lambdaV;
    const float v1 = axisV.z / lambdaV;
    const float p0 = (((-bLateral) * u0) + ((-b.z) * u1)) / (radius * lambdaU);
    const float q0 = (((-bLateral) * v0) + ((-b.z) * v1)) / (radius * lambdaV);
    const float lengthSquared = (p0 * p0) + (q0 * q0);
    const float s = std::sqrt(lengthSquared - 1.0f);
    pairs[0] = {radius * ((p0 - (q0 * s)) / lengthSquared),
                radius * ((q0 + (p0 * s)) / lengthSquared)};
    pairs[1] = {radius * ((p0 + (q0 * s)) / lengthSquared),
                radius * ((q0 - (p0 * s)) / lengthSquared)};
  }

  for (const Coefficients& pair : pairs) {
    const float3 x = (b + (axisU * pair.alpha)) + (axisV * pair.beta);
    if (InDepthRange(job, x.z)) MarkDepthPoint(job, x);
  }
}

// MarkBaseCircleExtremes for both planes at once, side by side in two lanes (0 vertical with the
// axes U, V; 1 horizontal with W, V'; lanes 2 and 3 repeat them), each lane performing the
// one-plane computation above in its order:
//
//   lambdaV = sqrt(vLateral^2 + V.z^2)
//   if lambdaV < tolerance: pairs (radius, 0), (-radius, 0)
//   else: lambdaU = sqrt(uLateral^2 + U.z^2); u0 = uLateral / lambdaU; u1 = U.z / lambdaU;
//         v0 = vLateral / lambdaV; v1 = V.z / lambdaV;
//         p0 = ((-bLateral) u0 + (-b.z) u1) / (radius lambdaU);
//         q0 = ((-bLateral) v0 + (-b.z) v1) / (radius lambdaV);
//         L2 = p0^2 + q0^2; s = sqrt(L2 - 1);
//         pairs (radius ((p0 - q0 s) / L2), radius ((q0 + p0 s) / L2)),
//               (radius ((p0 + q0 s) / L2), radius ((q0 - p0 s) / L2))
//   for each pair: X = (b + U alpha) + V beta, marked when in the depth range.
//
// The two chains of square roots and divisions then overlap. The one-plane form stays the
// reference, and the scalar library's only path.
void MarkBaseCircleExtremesInLanes(FootprintJob& job, const PerspectiveConeFrame& cone,
                                   float3 axisW, float3 axisVPrime) {
  const float3 b = cone.baseCentre;
  const float3 axisU = cone.baseU;
  const float3 axisV = cone.baseV;
  const Float4 radius = Splat4(cone.baseRadius);
  const Float4 bLateral{b.y, b.x, b.y, b.x};
  const Float4 bZ = Splat4(b.z);
  const Float4 uLateral{axisU.y, axisW.x, axisU.y, axisW.x};
  const Float4 uZ{axisU.z, axisW.z, axisU.z, axisW.z};
  const Float4 vLateral{axisV.y, axisVPrime.x, axisV.y, axisVPrime.x};
  const Float4 vZ{axisV.z, axisVPrime.z, axisV.z, axisVPrime.z};

  const Float4 lambdaV = Sqrt4((vLateral * vLateral) + (vZ * vZ));
  const Int4 edgeOn = lambdaV < Splat4(kAxisTolerance);
  const Float4 lambdaU = Sqrt4((uLateral * uLateral) + (uZ * uZ));
  const Float4 u0 = uLateral / lambdaU;
  const Float4 u1 = uZ / lambdaU;
  const Float4 v0 = vLateral / lambdaV;
  const Float4 v1 = vZ / lambdaV;
  const Float4 p0 = (((-bLateral) * u0) + ((-bZ) * u1)) / (radius * lambdaU);
  const Float4 q0 = (((-bLateral) * v0) + ((-bZ) * v1)) / (radius * lambdaV);
  const Float4 lengthSquared = (p0 * p0) + (q0 * q0);
  const Float4 s = Sqrt4(lengthSquared - Splat4(1.0f));
  const Float4 zero = Splat4(0.0f);
  const Float4 alphas[2] = {edgeOn ? radius : radius * ((p0 - (q0 * s)) / lengthSquared),
                            edgeOn ? -radius : radius * ((p0 + (q0 * s)) / lengthSquared)};
  const Float4 betas[2] = {edgeOn ? zero : radius * ((q0 + (p0 * s)) / lengthSquared),
                           edgeOn ? zero : radius * ((q0 - (p0 * s)) / lengthSquared)};

  // The four points in lanes (vertical pair 0, vertical pair 1, horizontal pair 0, horizontal
  // pair 1): X = (b + first axis alpha) + second axis beta, kept when near <= X.z <= far, marked
  // at (X.x / X.z, X.y / X.z).
  const Float4 alpha = __builtin_shufflevector(alphas[0], alphas[1], 0, 4, 1, 5);
  const Float4 beta = __builtin_shufflevector(betas[0], betas[1], 0, 4, 1, 5);
  const Float4 firstX{axisU.x, axisU.x, axisW.x, axisW.x};
  const Float4 firstY{axisU.y, axisU.y, axisW.y, axisW.y};
  const Float4 firstZ{axisU.z, axisU.z, axisW.z, axisW.z};
  const Float4 secondX{axisV.x, axisV.x, axisVPrime.x, axisVPrime.x};
  const Float4 secondY{axisV.y, axisV.y, axisVPrime.y, axisVPrime.y};
  const Float4 secondZ{axisV.z, axisV.z, axisVPrime.z, axisVPrime.z};
  const Float4 x = (Splat4(b.x) + (firstX * alpha)) + (secondX * beta);
  const Float4 y = (Splat4(b.y) + (firstY * alpha)) + (secondY * beta);
  const Float4 depth = (bZ + (firstZ * alpha)) + (secondZ * beta);
  const Int4 marked = (Splat4(job.nearPlane) <= depth) & (depth <= Splat4(job.farPlane));
  MarkPoints4(job, x / depth, y / depth, (__m128i)marked);
}

// The chord that a plane of constant depth cuts from the base circle. N1 is the base plane's
// direction that keeps its depth and N2 = N1 x a the one that changes it, so the plane of depth
// z meets the circle's plane in the line b + N2 t + N1 s with t = (z - b.z) / N2.z. An axis along
// the depth axis has no such N1 (NaN) and gives no chord.
void MarkBaseCircleChords(FootprintJob& job, const PerspectiveLight& light,
                          const PerspectiveConeFrame& cone) {
  const float3 n1 = Normalize(Cross(light.a, float3{0.0f, 0.0f, 1.0f}));
  const float3 n2 = Cross(n1, light.a);
  const float3 b = cone.baseCentre;
  const float radius = cone.baseRadius;
  for (const float z : {job.nearPlane, job.farPlane}) {
    const float t = (z - b.z) / n2.z;
    if (!(radius >= std::fabs(t))) continue;
    const float halfChord = std::sqrt((radius * radius) - (t * t));
    const float3 middle = b + (n2 * t);
    MarkDepthPoint(job, middle + (n1 * halfChord));
    MarkDepthPoint(job, middle - (n1 * halfChord));
  }
}

// The depth span of the cone is that of its apex and its base circle, whose depths lie within
// b.z +- baseRadius sqrt(1 - a.z^2). The clamps are written so that a NaN g becomes 1: the span
// then stays as wide as the circle could be instead of dropping out.
void FindStraddledPlanes(const FootprintJob& job, const PerspectiveLight& light,
                         PerspectiveConeFrame& cone) {
  float g = 1.0f - (light.a.z * light.a.z);
  if (!(g < 1.0f)) g = 1.0f;
  if (!(g > 0.0f)) g = 0.0f;
  const float xi = cone.baseRadius * std::sqrt(g);
  float zMin = cone.baseCentre.z - xi;
  float zMax = cone.baseCentre.z + xi;
  const float d = light.d;
  if (d == d) {
    if (!(zMin < d)) zMin = d;
    if (!(zMax > d)) zMax = d;
  }
  cone.nearStraddled = zMin <= job.nearPlane && job.nearPlane <= zMax;
  cone.farStraddled = zMin <= job.farPlane && job.farPlane <= zMax;
}

// The lateral surface's section by the plane of depth z is a conic. In view space, relative to
// the apex, its points (x, y, -w) with w = z + p.z satisfy (u . r)^2 = cos^2 h |r|^2; setting the
// derivative across (or along) the row direction to zero gives a quadratic for the height (or
// the abscissa) of the conic's extremes, and the other coordinate follows linearly.
void MarkLateralSection(FootprintJob& job, const PerspectiveLight& light,
                        const PerspectiveConeFrame& cone, float z) {
  const float3 u = light.u;
  const float3 p = light.p;
  const float cos2 = light.cosHalfAngle * light.cosHalfAngle;
  const float sin2 = cone.sinHalfAngle * cone.sinHalfAngle;
  const float qa = (u.z * u.z) - sin2;
  const float w = z + p.z;
  const float w2 = w * w;

  float3 points[4];
  const RootPair heights = StableRoots(qa, w * (u.z * u.y), w2 * ((u.y * u.y) - sin2));
  int n = 0;
  for (const float y : {heights.first, heights.second}) {
    const float x = (((w * (-u.z)) + (y * u.y)) * (-u.x)) / ((u.x * u.x) - cos2);
    points[n++] = float3{p.x + x, p.y + y, z};
  }
  const RootPair abscissae = StableRoots(qa, w * (u.z * u.x), w2 * ((u.x * u.x) - sin2));
  for (const float x : {abscissae.first, abscissae.second}) {
    const float y = (((w * (-u.z)) + (x * u.x)) * (-u.y)) / ((u.y * u.y) - cos2);
    points[n++] = float3{p.x + x, p.y + y, z};
  }
  for (const float3& x : points) {
    if (OnLateralSurface(light, cone, x)) MarkDepthPoint(job, x);
  }
}

// The silhouette edges are the lateral lines a cos h + sin h (U2 cos phi + V2 sin phi) whose
// surface normal is at right angles to the line of sight from the eye; with phi_eye the eye's
// direction around the axis that is cos(phi - phi_eye) = tan h (a . e) / |e across the axis|.
// When the eye lies within the cone's angle (or on the axis line behind the apex) every line of
// sight enters the surface and there is no edge: both stay zero, which later gives an infinite
// or NaN crossing parameter and marks nothing.
void FindSilhouetteEdges(const PerspectiveLight& light, PerspectiveConeFrame& cone,
                         float apexDistance) {
  const float3 zero{0.0f, 0.0f, 0.0f};
  cone.edge1 = zero;
  cone.edge2 = zero;

  const float3 a = light.a;
  const float3 e = cone.eye;
  const float3 h = 0.5f > std::fabs(a.x) ? float3{1.0f, 0.0f, 0.0f} : float3{0.0f, 1.0f, 0.0f};
  const float3 eyeDirection = e * (1.0f / apexDistance);
  if (Dot(a, eyeDirection) >= light.cosHalfAngle) return;

  const float3 u2 = Normalize(Cross(a, h));
  const float3 v2 = Cross(a, u2);
  const float etaU = Dot(e, u2);
  const float etaV = Dot(e, v2);
  const float eta2 = (etaU * etaU) + (etaV * etaV);
  if (eta2 == 0.0f) return;

  const float iota = 1.0f / std::sqrt(eta2);
  const float kappaU = etaU * iota;
  const float kappaV = etaV * iota;
  float tau = ((cone.baseRadius / cone.baseDistance) * Dot(a, e)) * iota;
  if (!(tau < 1.0f)) tau = 1.0f;
  if (!(tau > -1.0f)) tau = -1.0f;
  const float sigma = std::sqrt(1.0f - (tau * tau));
  const float alpha1 = (kappaU * tau) + ((-kappaV) * sigma);
  const float beta1 = (kappaV * tau) + (kappaU * sigma);
  const float alpha2 = (kappaU * tau) - ((-kappaV) * sigma);
  const float beta2 = (kappaV * tau) - (kappaU * sigma);

  const float psi = cone.baseRadius / light.range;
  const float3 axial = a * light.cosHalfAngle;
  cone.edge1 = (axial + (((u2 * alpha1) + (v2 * beta1)) * psi)) * light.range;
  cone.edge2 = (axial + (((u2 * alpha2) + (v2 * beta2)) * psi)) * light.range;
}

// Where the plane through the eye with normal N = (0, 1, -y) crosses the edge c + G t, as the
// point itself; t outside [0, 1] (or NaN, for a zero edge) means it misses the edge.
inline bool CrossEdge(const PerspectiveConeFrame& cone, float3 apex, float3 edge, float y,
                      float3& point) {
  const float3 normal{0.0f, 1.0f, -y};
  const float t = Dot(normal, cone.eye) / Dot(normal, edge);
  if (!(0.0f <= t && t <= 1.0f)) return false;
  point = apex + (edge * t);
  return true;
}

}  // namespace

void MarkPerspectiveConeOutline(FootprintJob& job, const PerspectiveLight& light,
                                PerspectiveConeFrame& cone) {
  const float3 a = light.a;
  const float3 c = light.c;
  cone.baseDistance = light.range * light.cosHalfAngle;
  cone.baseRadius = std::sqrt(light.rangeSquared - (cone.baseDistance * cone.baseDistance));
  cone.baseCentre = c + (a * cone.baseDistance);
  cone.eye = -c;

  // Vertical extremes: planes through the eye that contain the x axis. U spans the base plane
  // with no x component, unless the axis lies along x and every such direction is the y axis.
  cone.baseU = std::fabs(std::fabs(a.x) - 1.0f) < kAxisTolerance
                   ? float3{0.0f, 1.0f, 0.0f}
                   : Normalize(Cross(a, float3{1.0f, 0.0f, 0.0f}));
  cone.baseV = Cross(a, cone.baseU);
  // Horizontal extremes: the same with the roles of x and y exchanged, with W in place of U.
  const float3 w = std::fabs(std::fabs(a.y) - 1.0f) < kAxisTolerance
                       ? float3{1.0f, 0.0f, 0.0f}
                       : Normalize(Cross(a, float3{0.0f, 1.0f, 0.0f}));
  if (gInstructionSet == InstructionSet::kScalar) {
    MarkBaseCircleExtremes(job, cone, cone.baseU, cone.baseV, false);
    MarkBaseCircleExtremes(job, cone, w, Cross(a, w), true);
  } else {
    MarkBaseCircleExtremesInLanes(job, cone, w, Cross(a, w));
  }

  MarkBaseCircleChords(job, light, cone);

  cone.sinHalfAngle = SinF(light.halfAngle);
  // |c| with x and y summed first and the depth added last.
  const float apexDistance = std::sqrt(LengthSquared(c));
  cone.tolerance = (apexDistance + light.range) * 0.00001f;
  FindStraddledPlanes(job, light, cone);

  if (cone.nearStraddled) MarkLateralSection(job, light, cone, job.nearPlane);
  if (cone.farStraddled) MarkLateralSection(job, light, cone, job.farPlane);

  FindSilhouetteEdges(light, cone, apexDistance);
  const int32_t v = job.viewIndex;
  for (const float3& edge : {cone.edge1, cone.edge2}) {
    for (const float y : {job.viewBottom[v], job.viewTop[v]}) {
      float3 x;
      if (CrossEdge(cone, c, edge, y, x) && InDepthRange(job, x.z)) MarkDepthPoint(job, x);
    }
  }
}

void MarkPerspectiveConeLine(const FootprintJob& job, const PerspectiveLight& light,
                             const PerspectiveConeFrame& cone, float y, RowSpan& lineSpan) {
  // Silhouette edges.
  for (const float3& edge : {cone.edge1, cone.edge2}) {
    float3 x;
    if (CrossEdge(cone, light.c, edge, y, x) && InDepthRange(job, x.z)) {
      MarkColumn(job, x.x / x.z, lineSpan);
    }
  }

  // Base circle. The row line's plane N . X = 0 meets the base plane in the line
  // (N . b) + alpha (N . U) + beta (N . V) = 0 of the circle's coordinates; its squared distance
  // from the centre is (N . b)^2 / |(N . U, N . V)|^2.
  const float3 normal{0.0f, 1.0f, -y};
  const float nu = Dot(normal, cone.baseU);
  const float nv = Dot(normal, cone.baseV);
  const float nu2 = (nu * nu) + (nv * nv);
  const float radius2 = cone.baseRadius * cone.baseRadius;
  if (!(nu2 == 0.0f)) {
    const float nb = Dot(normal, cone.baseCentre);
    const float mu = (nb * nb) / nu2;
    if (!(mu > radius2)) {
      const float f = (-nb) / nu2;
      const float alpha0 = nu * f;
      const float beta0 = nv * f;
      const float iota = 1.0f / std::sqrt(nu2);
      const float dirAlpha = (-nv) * iota;
      const float dirBeta = nu * iota;
      const float halfChord = std::sqrt(radius2 - mu);
      const Coefficients ends[2] = {
          {alpha0 + (dirAlpha * halfChord), beta0 + (dirBeta * halfChord)},
          {alpha0 - (dirAlpha * halfChord), beta0 - (dirBeta * halfChord)}};
      for (const Coefficients& end : ends) {
        const float3 x = (cone.baseCentre + (cone.baseU * end.alpha)) + (cone.baseV * end.beta);
        if (InDepthRange(job, x.z)) MarkColumn(job, x.x / x.z, lineSpan);
      }
    }
  }

  // Lateral sections: the row line on the plane of depth z lies at height yv above the apex, and
  // its crossings with the section's conic are the roots of a quadratic in the abscissa.
  const float3 u = light.u;
  const float3 p = light.p;
  const float cos2 = light.cosHalfAngle * light.cosHalfAngle;
  const float qa = (u.x * u.x) - cos2;
  for (int plane = 0; plane < 2; ++plane) {
    if (!(plane == 0 ? cone.nearStraddled : cone.farStraddled)) continue;
    const float z = plane == 0 ? job.nearPlane : job.farPlane;
    const float w = z + p.z;
    const float yv = (y * z) - p.y;
    const float mus = (yv * u.y) - (u.z * w);
    const float qb = mus * u.x;
    const float qc = (mus * mus) - (((yv * yv) + (w * w)) * cos2);
    const RootPair roots = StableRoots(qa, qb, qc);
    for (const float x : {roots.first, roots.second}) {
      const float3 point{p.x + x, p.y + yv, z};
      if (OnLateralSurface(light, cone, point)) MarkColumn(job, point.x / z, lineSpan);
    }
  }
}

}  // namespace footprint
