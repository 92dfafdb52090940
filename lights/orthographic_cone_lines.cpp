// Compiled once per instruction set (see core/lanes.h). Each block below carries, above it, the
// scalar lines of MarkOrthographicConeLine and its steps (orthographic_cone_outline.cpp) that it
// performs in every lane. Values that do not depend on the row line are formed once, in scalar,
// with the very operations the scalar step repeats on every line.
#include "lights/orthographic_cone_lines.h"

#include "core/lanes.h"
#include "lights/cone_lateral_lanes.h"

namespace footprint::FOOTPRINT_LANE_NAMESPACE {

void ScanOrthographicConeLines(FootprintJob& job, const OrthographicLight& light,
                               const OrthographicConeFrame& cone) {
  const ColumnMapping mapping = ColumnMappingOf(job);
  const Floats nearPlane = Splat(job.nearPlane);
  const Floats farPlane = Splat(job.farPlane);
  const Floats zero = Splat(0.0f);
  const Floats one = Splat(1.0f);

  // The base circle: beta = (U.y, V.y), the normal of the circle's line of height y.
  const float3 b = cone.baseCentre;
  const float3 baseU = cone.baseU;
  const float3 baseV = cone.baseV;
  const float bx = baseU.y;
  const float by = baseV.y;
  // beta2 = (bx * bx) + (by * by); r2 = baseRadius * baseRadius; inverse = 1 / sqrt(beta2);
  // rx = (-by) * inverse; ry = bx * inverse. A beta2 of 0 skips the step on every line.
  const float beta2 = (bx * bx) + (by * by);
  const bool circleCrossed = !(beta2 == 0.0f);
  const float inverse = 1.0f / __builtin_sqrtf(beta2);
  const Floats betaSquared = Splat(beta2);
  const Floats radius2 = Splat(cone.baseRadius * cone.baseRadius);
  const Floats betaX = Splat(bx), betaY = Splat(by);
  const Floats rx = Splat((-by) * inverse), ry = Splat(bx * inverse);
  const Floats bX = Splat(b.x), bY = Splat(b.y), bZ = Splat(b.z);
  const Floats uX = Splat(baseU.x), uZ = Splat(baseU.z);
  const Floats vX = Splat(baseV.x), vZ = Splat(baseV.z);

  // The silhouette edges: g and g . g per edge.
  const float3 edges[2] = {cone.edge1, cone.edge2};
  Floats gx[2], gy[2], gz[2], gg[2];
  for (int32_t n = 0; n < 2; ++n) {
    const float3 g = edges[n];
    gx[n] = Splat(g.x);
    gy[n] = Splat(g.y);
    gz[n] = Splat(g.z);
    // Dot(g, g)
    gg[n] = Splat(((g.x * g.x) + (g.y * g.y)) + (g.z * g.z));
  }
  const Floats cx = Splat(light.c.x), cy = Splat(light.c.y), cz = Splat(light.c.z);

  // The lateral sections: per straddled plane at offset k, a.z k and k^2 do not depend on the
  // line, nor does v.z = z - c.z of the acceptance test.
  const float3 a = light.a;
  const float cos2 = light.cosHalfAngle * light.cosHalfAngle;
  const Floats cosSquared = Splat(cos2);
  // qa = (a.x * a.x) - cos2
  const Floats qa = Splat((a.x * a.x) - cos2);
  const Floats ax = Splat(a.x), ay = Splat(a.y);
  const Floats px = Splat(light.p.x), py = Splat(light.p.y);
  const LateralTest lateral{cx,
                            cy,
                            ax,
                            ay,
                            Splat(a.z),
                            Splat(light.cosHalfAngle),
                            Splat(light.sinHalfAngle),
                            Splat(cone.tolerance),
                            Splat(light.range * light.cosHalfAngle)};
  const bool straddled[2] = {cone.nearStraddled, cone.farStraddled};
  const float offsets[2] = {light.nearOffset, light.farOffset};
  const float planes[2] = {job.nearPlane, job.farPlane};
  Floats azTimesK[2], kSquared[2], depthFromApex[2];
  for (int32_t n = 0; n < 2; ++n) {
    azTimesK[n] = Splat(a.z * offsets[n]);
    kSquared[n] = Splat(offsets[n] * offsets[n]);
    depthFromApex[n] = Splat(planes[n] - light.c.z);
  }

  ScanRowLinesInLanes(job, [&](Floats y, LineSpans& spans) {
    // dy = y - p.y
    const Floats dy = y - py;

    if (circleCrossed) {
      // MarkBaseCircleCrossings: below = b.y - y; distance2 = (below * below) / beta2;
      // skip if distance2 > r2
      const Floats below = bY - y;
      const Floats distance2 = (below * below) / betaSquared;
      const Ints crossed = ~(distance2 > radius2);
      // lambda = (y - b.y) / beta2; halfChord = sqrt(r2 - distance2)
      const Floats lambda = (y - bY) / betaSquared;
      const Floats halfChord = Sqrt(radius2 - distance2);
      // q1 = (lambda bx) +- (halfChord rx); q2 = (lambda by) +- (halfChord ry)
      const Floats q1[2] = {(lambda * betaX) + (halfChord * rx),
                            (lambda * betaX) - (halfChord * rx)};
      const Floats q2[2] = {(lambda * betaY) + (halfChord * ry),
                            (lambda * betaY) - (halfChord * ry)};
      for (int32_t n = 0; n < 2; ++n) {
        // X = (b + U q1) + V q2; if InDepthRange(X.z): MarkColumn(X.x)
        const Floats xx = (bX + (uX * q1[n])) + (vX * q2[n]);
        const Floats xz = (bZ + (uZ * q1[n])) + (vZ * q2[n]);
        MarkColumns(mapping, xx, crossed & InDepthRange(nearPlane, farPlane, xz), spans);
      }
    }

    // MarkSilhouetteCrossings, for g = edge1, then edge2:
    //   t = dy / g.y; X = c + g t; tau = Dot(g, X - c) / Dot(g, g);
    //   if 0 <= tau <= 1 and InDepthRange(X.z): MarkColumn(X.x)
    for (int32_t n = 0; n < 2; ++n) {
      const Floats t = dy / gy[n];
      const Floats xx = cx + (gx[n] * t);
      const Floats xy = cy + (gy[n] * t);
      const Floats xz = cz + (gz[n] * t);
      const Floats tau =
          (((gx[n] * (xx - cx)) + (gy[n] * (xy - cy))) + (gz[n] * (xz - cz))) / gg[n];
      const Ints taken = (zero <= tau) & (tau <= one) & InDepthRange(nearPlane, farPlane, xz);
      MarkColumns(mapping, xx, taken, spans);
    }

    // MarkLateralCrossings, for the near plane if straddled, then the far plane if straddled:
    for (int32_t n = 0; n < 2; ++n) {
      if (!straddled[n]) continue;
      // mu = (dy * a.y) + (a.z * k); qb = a.x * mu; qc = (mu * mu) - (((dy * dy) + (k * k)) cos2)
      const Floats mu = (dy * ay) + azTimesK[n];
      const Floats qb = ax * mu;
      const Floats qc = (mu * mu) - (((dy * dy) + kSquared[n]) * cosSquared);
      // StableRoots(qa, qb, qc)
      Floats roots[2];
      StableRootsInLanes(qa, qb, qc, roots);
      // X = (p.x + u, p.y + dy, z); if OnLateralSurface(X): MarkColumn(X.x)
      const Floats pointY = py + dy;
      for (const Floats u : roots) {
        const Floats pointX = px + u;
        MarkColumns(mapping, pointX, OnLateralSurface(lateral, pointX, pointY, depthFromApex[n]),
                    spans);
      }
    }
  });
}

}  // namespace footprint::FOOTPRINT_LANE_NAMESPACE
