// The outlines of lights and boxes as view-space line segments, for drawing over the grid. They
// are for the eye only: computed in double precision, sampled, and independent of the job's
// single-precision geometry.
#pragma once

#include <functional>
#include <limits>

#include "footprint/runtime.h"

namespace footprint::tools {

struct Point3 {
  double x, y, z;
};

// Receives one view-space segment (the view looks along -z).
using SegmentSink = std::function<void(Point3, Point3)>;

// A sphere: its silhouette circle as seen from the eye (perspective), or along the view axis
// within the camera's depth range (orthographic). A cone: the part of that circle inside the
// cone, the rim circle that closes its flank, and the flank's silhouette lines from the apex.
// Other kinds draw nothing. Circles are drawn with 72 segments, or with as few as 12 when
// `pixelScale` (the drawing's pixels per unit of view-plane coordinates) shows them so small
// that more segments would fall on the same pixels; the default keeps every circle at 72.
void LightOutline(const runtime::Light& light, const float4x4& worldToView,
                  const runtime::Camera& camera, const SegmentSink& sink,
                  double pixelScale = std::numeric_limits<double>::infinity());

// The twelve edges of the box.
void BoxOutline(const runtime::Box& box, const float4x4& worldToView, const SegmentSink& sink);

// A world point in view space, in double precision, as the outlines place it.
Point3 TransformPoint(const float4x4& worldToView, Point3 p);

// The world-to-view matrix of one view of the camera.
float4x4 ViewMatrix(const runtime::View& view);

}  // namespace footprint::tools
