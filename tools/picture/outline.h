// The outlines of lights and boxes as view-space line segments, for drawing over the grid. They
// are for the eye only: computed in double precision, sampled, and independent of the job's
// single-precision geometry.
#pragma once

#include <limits>
#include <type_traits>
#include <utility>

#include "footprint/runtime.h"
#include "tools/geometry/point3.h"

namespace footprint::tools {

// A call to some callable that the caller keeps alive for as long as this is used: unlike
// std::function it never copies the callable (nor allocates for it), which matters when a
// picture hands millions of outlines their own small lambda each.
template <typename Signature>
class CallRef;
template <typename Result, typename... Args>
class CallRef<Result(Args...)> {
 public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CallRef>>>
  CallRef(F&& f)  // NOLINT(google-explicit-constructor): stands in for the callable itself
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* object, Args... args) -> Result {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}
  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  Result (*call_)(void*, Args...);
};

// Receives one view-space segment (the view looks along -z).
using SegmentSink = CallRef<void(Point3, Point3)>;

// A sphere: its silhouette circle as seen from the eye (perspective), or along the view axis
// within the camera's depth range (orthographic). A cone: the part of that circle inside the
// cone, the rim circle that closes its flank, and the flank's silhouette lines from the apex.
// Other kinds draw nothing. Circles are drawn with 72 segments, or with as few as 12 when
// `pixelScale` (the drawing's pixels per unit of view-plane coordinates) shows them so small
// that more segments would fall on the same pixels; the default keeps every circle at 72.
void LightOutline(const runtime::Light& light, const float4x4& worldToView,
                  const runtime::Camera& camera, SegmentSink sink,
                  double pixelScale = std::numeric_limits<double>::infinity());

// The twelve edges of the box.
void BoxOutline(const runtime::Box& box, const float4x4& worldToView, SegmentSink sink);

// A world point in view space, in double precision, as the outlines place it.
Point3 TransformPoint(const float4x4& worldToView, Point3 p);

// The world-to-view matrix of one view of the camera.
float4x4 ViewMatrix(const runtime::View& view);

}  // namespace footprint::tools
