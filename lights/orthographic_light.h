// A light under an orthographic projection, in the steps FootprintOrthographicLight takes and
// perspective_light.h names the same way: read the light, mark the single points of its outline,
// scan the ball lines (the section circles' crossings), scan the cone lines (a cone's own). Each
// scan runs the lane kernel of the chosen instruction set (gInstructionSet) or, under kScalar,
// the scalar crossing step line by line, the reference the kernels reproduce.
#pragma once

#include "footprint/footprint.h"

namespace footprint {

// What FootprintOrthographicLight derives once per light and its steps, the cone's among them,
// read.
struct OrthographicLight {
  float3 p;            // centre (apex) in view space
  float d;             // its depth, -p.z
  float3 c;            // (p.x, p.y, d): the centre in depth coordinates
  float3 a;            // unit axis in depth coordinates; NaN for a zero-length forward
  float cosHalfAngle;  // cos h, h half the opening angle
  float sinHalfAngle;  // sin h
  float range;         // radius of the ball
  float nearOffset;    // nearPlane + p.z: the near plane's depth less the apex's
  float farOffset;     // farPlane + p.z
};

// A depth plane in which the ball may leave a section circle.
struct SectionPlane {
  float z;        // its depth
  float offset;   // its depth less the centre's
  float radius2;  // range^2 - offset^2, the square of the section circle's radius
  bool inUse;
};

struct OrthographicConeFrame;  // orthographic_cone_outline.h

// The light in view space as the routine reads it from its record. isCone is set for a cone
// (kind 0) whose angle leaves part of the ball unlit; a sphere gets no axis and no angle.
OrthographicLight ReadOrthographicLight(const FootprintJob& job, const LightRecord& record,
                                        bool& isCone);

// The planes in which the ball may leave a section circle: 0 through the centre, 1 near, 2 far.
void SetUpSectionPlanes(const FootprintJob& job, const OrthographicLight& light,
                        SectionPlane planes[3]);

// The ball's row-line pass over rowMin to rowMax + 1: the crossings of the section circles in
// the planes in use, for a cone only where they pass the angle test; and the cone's own pass.
void ScanOrthographicBallLines(FootprintJob& job, const OrthographicLight& light, bool isCone,
                               const SectionPlane planes[3]);
void ScanOrthographicConeLines(FootprintJob& job, const OrthographicLight& light,
                               const OrthographicConeFrame& cone);

}  // namespace footprint
