// Sphere and cone lights under an orthographic projection along the view's depth axis.
//
//   centre --------------------------------> MarkPoint
//   section circles on the centre, near and far planes: extreme points --> MarkPoint
//   cone: base circle, chords, lateral sections (MarkOrthoConeOutline) --> MarkPoint
//   ClampRowRange
//   per row line: section-circle crossings, cone crossings (MarkOrthoConeLine) --> MarkColumn
//   WriteRowRange
//
// With no division by depth, the ball's outline in the view is the union of up to three discs:
// its central disc when the centre lies in the depth range, and its sections by the near and far
// planes where it crosses them. A cone keeps the parts of those circles within its angle (its
// spherical cap) and adds its own outline.
#include <cmath>

#include "job/footprint_routines.h"
#include "job/marking.h"
#include "lights/cone_angle.h"
#include "lights/light_math.h"
#include "lights/ortho_cone_outline.h"

namespace footprint {

namespace {

// A depth plane in which the ball may leave a section circle.
struct SectionPlane {
  float z;        // its depth
  float offset;   // its depth less the centre's
  float radius2;  // range^2 - offset^2, the square of the section circle's radius
  bool inUse;
};

OrthoLight ReadLight(const FootprintJob& job, const LightRecord& record) {
  const float4x4& toView = job.worldToView[job.viewIndex];
  OrthoLight light;
  light.p = TransformPoint(toView, record.position);
  light.d = -light.p.z;
  light.c = float3{light.p.x, light.p.y, light.d};
  light.range = record.range;
  light.o1 = job.nearPlane + light.p.z;
  light.o2 = job.farPlane + light.p.z;
  if (record.kind != kLightCone) {
    // A sphere's outline does not depend on an axis or an angle: skip the sine and cosine.
    light.a = float3{0.0f, 0.0f, 0.0f};
    light.cosH = light.sinH = 0.0f;
    return light;
  }
  const float3 f = TransformDirection(toView, record.forward);
  light.a = Normalize(float3{f.x, f.y, -f.z});
  const float h = HalfAngleRadians(record.coneAngle);
  light.cosH = ConeCosine(h);
  light.sinH = SinF(h);
  return light;
}

// Planes 0 (through the centre), 1 (near) and 2 (far). Each flag says the ball reaches the
// plane; a plane is used only when it also lies in the depth range, so with farPlane < nearPlane
// none is.
void SetUpPlanes(const FootprintJob& job, const OrthoLight& light, SectionPlane planes[3]) {
  const float nearPlane = job.nearPlane;
  const float farPlane = job.farPlane;
  const float range2 = light.range * light.range;
  const float depths[3] = {light.d, nearPlane, farPlane};
  const float offsets[3] = {light.p.z - light.p.z, light.o1, light.o2};
  const bool reaches[3] = {nearPlane <= light.d && light.d <= farPlane,
                           light.range >= std::fabs(light.o1), light.range >= std::fabs(light.o2)};
  for (int i = 0; i < 3; ++i) {
    planes[i].z = depths[i];
    planes[i].offset = offsets[i];
    planes[i].radius2 = range2 - (offsets[i] * offsets[i]);
    planes[i].inUse = reaches[i] && nearPlane <= depths[i] && depths[i] <= farPlane;
  }
}

// The four points of least and greatest x and y of each section circle.
void MarkSectionCircles(FootprintJob& job, const OrthoLight& light, bool cone,
                        const SectionPlane planes[3]) {
  const float3 p = light.p;
  for (int i = 0; i < 3; ++i) {
    if (!planes[i].inUse) continue;
    const float r = std::sqrt(planes[i].radius2);
    const float z = planes[i].z;
    const float3 points[4] = {
        {p.x - r, p.y, z}, {p.x + r, p.y, z}, {p.x, p.y - r, z}, {p.x, p.y + r, z}};
    for (const float3& x : points) {
      if (!cone || PassesAngleTest(x - light.c, light.a, light.cosH)) MarkPoint(job, x.x, x.y);
    }
  }
}

// The row line meets each section circle at p.x -+ w; a line that misses the circle makes w NaN,
// which MarkColumn and the angle test both drop.
void MarkSectionCrossings(const FootprintJob& job, const OrthoLight& light, bool cone,
                          const SectionPlane planes[3], float dy, RowSpan& lineSpan) {
  for (int i = 0; i < 3; ++i) {
    if (!planes[i].inUse) continue;
    const float w = std::sqrt(planes[i].radius2 - (dy * dy));
    const float xs[2] = {light.p.x - w, light.p.x + w};
    for (const float x : xs) {
      if (!cone ||
          PassesAngleTest(float3{x - light.p.x, dy, planes[i].offset}, light.a, light.cosH)) {
        MarkColumn(job, x, lineSpan);
      }
    }
  }
}

}  // namespace

void FootprintOrthographicLight(FootprintJob& job, int32_t item) {
  const LightRecord& record = static_cast<const LightRecord*>(job.lights.buffer)[item];
  if (!IsFootprintLightKind(record.kind)) return;
  const OrthoLight light = ReadLight(job, record);
  const bool cone = record.kind == kLightCone && !ConeCoversWholeBall(light.cosH);
  if (job.nearPlane <= light.d && light.d <= job.farPlane) MarkPoint(job, light.p.x, light.p.y);

  SectionPlane planes[3];
  SetUpPlanes(job, light, planes);
  MarkSectionCircles(job, light, cone, planes);

  OrthoConeFrame frame{};
  if (cone) MarkOrthoConeOutline(job, light, frame);

  ClampRowRange(job);
  ScanRowLines(job, [&](float y, RowSpan& lineSpan) {
    const float dy = y - light.p.y;
    MarkSectionCrossings(job, light, cone, planes, dy, lineSpan);
    if (cone) MarkOrthoConeLine(job, light, frame, y, dy, lineSpan);
  });
  WriteRowRange(job);
}

}  // namespace footprint
