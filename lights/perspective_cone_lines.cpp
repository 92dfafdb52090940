// Compiled once per instruction set (see core/lanes.h). Each block below carries, above it, the
// scalar lines of MarkPerspectiveConeLine (perspective_cone_outline.cpp) that it performs in
// every lane. Values that do not depend on the row line are formed once, in scalar, with the
// very operations the scalar step repeats on every line.
#include "lights/perspective_cone_lines.h"

#include "core/lanes.h"
#include "lights/cone_lateral_lanes.h"

namespace footprint::FOOTPRINT_LANE_NAMESPACE {
namespace {

// The leading part of Dot(N, x) with the row line's normal N = (0, 1, -y):
// (0 x.x) + (1 x.y), the same for every line; the line's own term (-y) x.z is added in lanes.
inline float NormalDotLead(float3 x) {
  return (0.0f * x.x) + (1.0f * x.y);
}

}  // namespace

void ScanPerspectiveConeLines(FootprintJob& job, const PerspectiveLight& light,
                              const PerspectiveConeFrame& cone) {
  const ColumnMapping mapping = ColumnMappingOf(job);
  const Floats nearPlane = Splat(job.nearPlane);
  const Floats farPlane = Splat(job.farPlane);
  const Floats zero = Splat(0.0f);
  const Floats one = Splat(1.0f);

  // The silhouette edges and the eye, as CrossEdge reads them.
  const float3 edges[2] = {cone.edge1, cone.edge2};
  const Floats eyeLead = Splat(NormalDotLead(cone.eye));
  const Floats eyeZ = Splat(cone.eye.z);
  Floats edgeLead[2], edgeX[2], edgeZ[2];
  for (int32_t n = 0; n < 2; ++n) {
    edgeLead[n] = Splat(NormalDotLead(edges[n]));
    edgeX[n] = Splat(edges[n].x);
    edgeZ[n] = Splat(edges[n].z);
  }
  const Floats apexX = Splat(light.c.x);
  const Floats apexZ = Splat(light.c.z);

  // The base circle.
  const float3 b = cone.baseCentre;
  const float3 baseU = cone.baseU;
  const float3 baseV = cone.baseV;
  const Floats uLead = Splat(NormalDotLead(baseU));
  const Floats vLead = Splat(NormalDotLead(baseV));
  const Floats bLead = Splat(NormalDotLead(b));
  const Floats uX = Splat(baseU.x), uZ = Splat(baseU.z);
  const Floats vX = Splat(baseV.x), vZ = Splat(baseV.z);
  const Floats bX = Splat(b.x), bZ = Splat(b.z);
  // radius2 = baseRadius * baseRadius
  const Floats radius2 = Splat(cone.baseRadius * cone.baseRadius);

  // The lateral sections: per straddled plane z, w = z + p.z, u.z w and w^2 do not depend on the
  // line, nor does v.z = z - c.z of the acceptance test.
  const float3 u = light.u;
  const float3 p = light.p;
  const float cos2 = light.cosHalfAngle * light.cosHalfAngle;
  const Floats cosSquared = Splat(cos2);
  // qa = (u.x * u.x) - cos2
  const Floats qa = Splat((u.x * u.x) - cos2);
  const Floats ux = Splat(u.x);
  const Floats uy = Splat(u.y);
  const Floats px = Splat(p.x);
  const Floats py = Splat(p.y);
  const LateralTest lateral{
      Splat(light.c.x),         Splat(light.c.y),      Splat(light.a.x),
      Splat(light.a.y),         Splat(light.a.z),      Splat(light.cosHalfAngle),
      Splat(cone.sinHalfAngle), Splat(cone.tolerance), Splat(cone.baseDistance)};
  const bool straddled[2] = {cone.nearStraddled, cone.farStraddled};
  const float planes[2] = {job.nearPlane, job.farPlane};
  Floats planeZ[2], uzTimesW[2], wSquared[2], depthFromApex[2];
  for (int32_t n = 0; n < 2; ++n) {
    const float w = planes[n] + p.z;
    planeZ[n] = Splat(planes[n]);
    uzTimesW[n] = Splat(u.z * w);
    wSquared[n] = Splat(w * w);
    depthFromApex[n] = Splat(planes[n] - light.c.z);
  }

  ScanRowLinesInLanes(job, [&](Floats y, LineSpans& spans) {
    const Floats minusY = -y;

    // Silhouette edges, CrossEdge for G = edge1, then edge2:
    //   t = Dot(N, eye) / Dot(N, G); if 0 <= t <= 1: X = c + G t;
    //   if InDepthRange(X.z): MarkColumn(X.x / X.z)
    const Floats eyeDot = eyeLead + (minusY * eyeZ);
    for (int32_t n = 0; n < 2; ++n) {
      const Floats t = eyeDot / (edgeLead[n] + (minusY * edgeZ[n]));
      const Floats xx = apexX + (edgeX[n] * t);
      const Floats xz = apexZ + (edgeZ[n] * t);
      const Ints taken = (zero <= t) & (t <= one) & InDepthRange(nearPlane, farPlane, xz);
      MarkColumns(mapping, xx / xz, taken, spans);
    }

    // Base circle:
    //   nu = Dot(N, U); nv = Dot(N, V); nu2 = (nu * nu) + (nv * nv); skip if nu2 == 0
    //   nb = Dot(N, b); mu = (nb * nb) / nu2; skip if mu > radius2
    const Floats nu = uLead + (minusY * uZ);
    const Floats nv = vLead + (minusY * vZ);
    const Floats nu2 = (nu * nu) + (nv * nv);
    const Floats nb = bLead + (minusY * bZ);
    const Floats mu = (nb * nb) / nu2;
    const Ints onCircle = ~((nu2 == zero) | (mu > radius2));
    //   f = (-nb) / nu2; alpha0 = nu * f; beta0 = nv * f; iota = 1 / sqrt(nu2)
    //   dirAlpha = (-nv) * iota; dirBeta = nu * iota; halfChord = sqrt(radius2 - mu)
    const Floats f = (-nb) / nu2;
    const Floats alpha0 = nu * f;
    const Floats beta0 = nv * f;
    const Floats iota = one / Sqrt(nu2);
    const Floats dirAlpha = (-nv) * iota;
    const Floats dirBeta = nu * iota;
    const Floats halfChord = Sqrt(radius2 - mu);
    //   ends (alpha0 + dirAlpha halfChord, beta0 + dirBeta halfChord), then with -
    const Floats alphas[2] = {alpha0 + (dirAlpha * halfChord), alpha0 - (dirAlpha * halfChord)};
    const Floats betas[2] = {beta0 + (dirBeta * halfChord), beta0 - (dirBeta * halfChord)};
    for (int32_t n = 0; n < 2; ++n) {
      // X = (b + U alpha) + V beta; if InDepthRange(X.z): MarkColumn(X.x / X.z)
      const Floats xx = (bX + (uX * alphas[n])) + (vX * betas[n]);
      const Floats xz = (bZ + (uZ * alphas[n])) + (vZ * betas[n]);
      MarkColumns(mapping, xx / xz, onCircle & InDepthRange(nearPlane, farPlane, xz), spans);
    }

    // Lateral sections, for the near plane if straddled, then the far plane if straddled.
    for (int32_t n = 0; n < 2; ++n) {
      if (!straddled[n]) continue;
      const Floats z = planeZ[n];
      // yv = (y * z) - p.y; mus = (yv * u.y) - (u.z * w); qb = mus * u.x
      // qc = (mus * mus) - (((yv * yv) + (w * w)) * cos2)
      const Floats yv = (y * z) - py;
      const Floats mus = (yv * uy) - uzTimesW[n];
      const Floats qb = mus * ux;
      const Floats qc = (mus * mus) - (((yv * yv) + wSquared[n]) * cosSquared);
      // StableRoots(qa, qb, qc)
      Floats roots[2];
      StableRootsInLanes(qa, qb, qc, roots);
      // point (p.x + x, p.y + yv, z); if OnLateralSurface: MarkColumn(point.x / z)
      const Floats pointY = py + yv;
      for (const Floats x : roots) {
        const Floats pointX = px + x;
        const Ints taken = OnLateralSurface(lateral, pointX, pointY, depthFromApex[n]);
        MarkColumns(mapping, pointX / z, taken, spans);
      }
    }
  });
}

}  // namespace footprint::FOOTPRINT_LANE_NAMESPACE
