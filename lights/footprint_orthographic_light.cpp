// Sphere and cone lights under an orthographic projection along the view's depth axis.
//
//   centre --------------------------------> MarkPoint
//   section circles on the centre, near and far planes: extreme points --> MarkPoint
//   cone: base circle, chords, lateral sections (MarkOrthographicConeOutline) --> MarkPoint
//   ClampRowRange
//   per row line: section-circle crossings, cone crossings (MarkOrthographicConeLine) -->
//   MarkColumn WriteRowRange
//
// With no division by depth, the ball's outline in the view is the union of up to three discs:
// its central disc when the centre lies in the depth range, and its sections by the near and far
// planes where it crosses them. A cone keeps the parts of those circles within its angle (its
// spherical cap) and adds its own outline.
#include <cmath>

#include "core/marking.h"
#include "lights/cone_angle.h"
#include "lights/footprint_light.h"
#include "lights/light_math.h"
#include "lights/orthographic_ball_lines.h"
#include "lights/orthographic_cone_lines.h"
#include "lights/orthographic_cone_outline.h"
#include "lights/orthographic_light.h"

namespace footprint {

OrthographicLight ReadOrthographicLight(const FootprintJob& job, const LightRecord& record,
                                        bool& isCone) {
  const float4x4& toView = job.worldToView[job.viewIndex];
  OrthographicLight light;
  light.p = TransformPoint(toView, record.position);
  light.d = -light.p.z;
  light.c = float3{light.p.x, light.p.y, light.d};
  light.range = record.range;
  light.nearOffset = job.nearPlane + light.p.z;
  light.farOffset = job.farPlane + light.p.z;
  isCone = false;
  if (record.kind != kLightCone) {
    // A sphere's outline does not depend on an axis or an angle: skip the sine and cosine.
    light.a = float3{0.0f, 0.0f, 0.0f};
    light.cosHalfAngle = light.sinHalfAngle = 0.0f;
    return light;
  }
  const float3 f = TransformDirection(toView, record.forward);
  light.a = Normalize(float3{f.x, f.y, -f.z});
  const float h = HalfAngleRadians(record.coneAngle);
  light.cosHalfAngle = ConeCosine(h);
  light.sinHalfAngle = SinF(h);
  isCone = !ConeCoversWholeBall(light.cosHalfAngle);
  return light;
}

// Planes 0 (through the centre), 1 (near) and 2 (far). Each flag says the ball reaches the
// plane; a plane is used only when it also lies in the depth range, so with farPlane < nearPlane
// none is.
void SetUpSectionPlanes(const FootprintJob& job, const OrthographicLight& light,
                        SectionPlane planes[3]) {
  const float nearPlane = job.nearPlane;
  const float farPlane = job.farPlane;
  const float range2 = light.range * light.range;
  const float depths[3] = {light.d, nearPlane, farPlane};
  // The centre plane's offset is p.z - p.z rather than 0, so that an infinite centre gives NaN and
  // drops out, as the other two offsets do.
  const float offsets[3] = {light.p.z - light.p.z, light.nearOffset, light.farOffset};
  const bool reaches[3] = {nearPlane <= light.d && light.d <= farPlane,
                           light.range >= std::fabs(light.nearOffset),
                           light.range >= std::fabs(light.farOffset)};
  for (int i = 0; i < 3; ++i) {
    planes[i].z = depths[i];
    planes[i].offset = offsets[i];
    planes[i].radius2 = range2 - (offsets[i] * offsets[i]);
    planes[i].inUse = reaches[i] && nearPlane <= depths[i] && depths[i] <= farPlane;
  }
}

namespace {

// The four points of least and greatest x and y of each section circle.
void MarkSectionPoints(FootprintJob& job, const OrthographicLight& light, bool isCone,
                       const SectionPlane planes[3]) {
  const float3 p = light.p;
  for (int i = 0; i < 3; ++i) {
    if (!planes[i].inUse) continue;
    const float r = std::sqrt(planes[i].radius2);
    const float z = planes[i].z;
    const float3 points[4] = {
        {p.x - r, p.y, z}, {p.x + r, p.y, z}, {p.x, p.y - r, z}, {p.x, p.y + r, z}};
    for (const float3& x : points) {
      if (!isCone || PassesAngleTest(x - light.c, light.a, light.cosHalfAngle))
        MarkPoint(job, x.x, x.y);
    }
  }
}

// The row line meets each section circle at p.x -+ w; a line that misses the circle makes w NaN,
// which MarkColumn and the angle test both drop.
void MarkBallLine(const FootprintJob& job, const OrthographicLight& light, bool isCone,
                  const SectionPlane planes[3], float dy, RowSpan& lineSpan) {
  for (int i = 0; i < 3; ++i) {
    if (!planes[i].inUse) continue;
    const float w = std::sqrt(planes[i].radius2 - (dy * dy));
    const float xs[2] = {light.p.x - w, light.p.x + w};
    for (const float x : xs) {
      if (!isCone || PassesAngleTest(float3{x - light.p.x, dy, planes[i].offset}, light.a,
                                     light.cosHalfAngle)) {
        MarkColumn(job, x, lineSpan);
      }
    }
  }
}

}  // namespace

void ScanOrthographicBallLines(FootprintJob& job, const OrthographicLight& light, bool isCone,
                               const SectionPlane planes[3]) {
  if (RunLaneKernel(FOOTPRINT_LANE_KERNEL(ScanOrthographicBallLines), job, light, isCone, planes)) {
    return;
  }
  ScanRowLines(job, [&](float y, RowSpan& lineSpan) {
    MarkBallLine(job, light, isCone, planes, y - light.p.y, lineSpan);
  });
}

void ScanOrthographicConeLines(FootprintJob& job, const OrthographicLight& light,
                               const OrthographicConeFrame& cone) {
  if (RunLaneKernel(FOOTPRINT_LANE_KERNEL(ScanOrthographicConeLines), job, light, cone)) return;
  ScanRowLines(job, [&](float y, RowSpan& lineSpan) {
    MarkOrthographicConeLine(job, light, cone, y, y - light.p.y, lineSpan);
  });
}

void FootprintOrthographicLight(FootprintJob& job, int32_t item) {
  const LightRecord& record = static_cast<const LightRecord*>(job.lights.buffer)[item];
  if (!IsFootprintLightKind(record.kind)) return;
  bool isCone = false;
  const OrthographicLight light = ReadOrthographicLight(job, record, isCone);
  if (job.nearPlane <= light.d && light.d <= job.farPlane) MarkPoint(job, light.p.x, light.p.y);

  SectionPlane planes[3];
  SetUpSectionPlanes(job, light, planes);
  MarkSectionPoints(job, light, isCone, planes);

  OrthographicConeFrame cone{};
  if (isCone) MarkOrthographicConeOutline(job, light, cone);
  if (isCone && IsNearlyClosedCone(light.cosHalfAngle)) {
    MarkAxisPlaneCrossings(job, light.c, light.a, light.range, false);
  }

  ClampRowRange(job);
  // The ball's crossings and a cone's own, each in a pass of its own: a row's span only widens,
  // so the two passes leave what one pass over both would.
  ScanOrthographicBallLines(job, light, isCone, planes);
  if (isCone) ScanOrthographicConeLines(job, light, cone);
  WriteRowRange(job);
}

}  // namespace footprint
