#include "tools/picture/outline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace footprint::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCircleSegments = 72;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Point3 TransformDirection(const float4x4& m, Point3 d) {
  return {m.c0.x * d.x + m.c1.x * d.y + m.c2.x * d.z, m.c0.y * d.x + m.c1.y * d.y + m.c2.y * d.z,
          m.c0.z * d.x + m.c1.z * d.y + m.c2.z * d.z};
}

// A circle: its centre, the normal of its plane and its radius.
struct Ring {
  Point3 centre, normal;
  double radius;
};

// How many segments a ring needs: about one per three pixels of its drawn circumference, as
// a divisor of kCircleSegments (so the points are a subset of the full ring's), from 12 up.
int RingSegments(const Ring& ring, const runtime::Camera& camera, double pixelScale) {
  const double depth = -ring.centre.z;
  const double onPlane = camera.projection == runtime::Projection::Orthographic
                             ? ring.radius
                             : (depth > 0 ? ring.radius / depth : kInfinity);
  const double needed = 2.0 * kPi * onPlane * pixelScale / 3.0;
  for (int segments : {12, 18, 24, 36}) {
    if (needed <= segments) return segments;
  }
  return kCircleSegments;
}

// Draws every segment of the ring, or with `keep` only those whose two ends it keeps.
template <typename Keep>
void DrawRing(const Ring& ring, int segments, SegmentSink sink, Keep keep) {
  const Point3 n = Unit(ring.normal);
  const Point3 helper = std::fabs(n.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
  const Point3 e1 = Unit(Cross(n, helper));
  const Point3 e2 = Cross(n, e1);
  // The cosines and sines of the segments' ends, worked out once for every ring drawn.
  struct Circle {
    double cos[kCircleSegments + 1], sin[kCircleSegments + 1];
    Circle() {
      for (int k = 0; k <= kCircleSegments; ++k) {
        const double t = 2.0 * kPi * k / kCircleSegments;
        cos[k] = std::cos(t);
        sin[k] = std::sin(t);
      }
    }
  };
  static const Circle circle;
  auto at = [&](int k) {
    return ring.centre + (e1 * (ring.radius * circle.cos[k]) + e2 * (ring.radius * circle.sin[k]));
  };
  const int step = kCircleSegments / segments;
  Point3 a = at(0);
  bool keepA = keep(a);
  for (int k = 0; k < kCircleSegments; k += step) {
    const Point3 b = at(k + step);
    const bool keepB = keep(b);
    if (keepA && keepB) sink(a, b);
    a = b;
    keepA = keepB;
  }
}

void DrawRing(const Ring& ring, int segments, SegmentSink sink) {
  DrawRing(ring, segments, sink, [](Point3) { return true; });
}

// The edge of the ball around c (view space) as the camera sees it, if it has one.
// Orthographic: the widest circle at right angles to the view axis within the depth range, the
// one through the centre when the centre lies in the range, else the section of the near or far
// plane, whichever is closer. Perspective: the circle of points whose line of sight touches the
// ball, at distance d - R^2 / d along the line to the centre, radius R sqrt(d^2 - R^2) / d.
std::optional<Ring> BallEdge(Point3 c, double range, const runtime::Camera& camera) {
  if (camera.projection == runtime::Projection::Orthographic) {
    const double depth = std::clamp<double>(-c.z, camera.nearPlane, camera.farPlane);
    const double offset = depth + c.z;
    if (std::fabs(offset) > range) return std::nullopt;
    return Ring{{c.x, c.y, -depth}, {0, 0, 1}, std::sqrt(range * range - offset * offset)};
  }
  const double d = Length(c);
  if (!(d > range)) return std::nullopt;
  return Ring{c * (1.0 - (range * range) / (d * d)), c,
              range * std::sqrt(d * d - range * range) / d};
}

// Rotation columns of a quaternion (x, y, z, w), as the runtime turns a box's quaternion.
void QuaternionAxes(float4 q, Point3 axes[3]) {
  double columns[3][3];
  runtime::QuaternionColumns(q, columns);
  for (int i = 0; i < 3; ++i) axes[i] = {columns[i][0], columns[i][1], columns[i][2]};
}

}  // namespace

Point3 TransformPoint(const float4x4& m, Point3 p) {
  return {double{m.c0.x} * p.x + double{m.c1.x} * p.y + double{m.c2.x} * p.z + m.c3.x,
          double{m.c0.y} * p.x + double{m.c1.y} * p.y + double{m.c2.y} * p.z + m.c3.y,
          double{m.c0.z} * p.x + double{m.c1.z} * p.y + double{m.c2.z} * p.z + m.c3.z};
}

float4x4 ViewMatrix(const runtime::View& view) {
  return view.fromPose ? runtime::WorldToViewFromPose(view.position, view.orientation)
                       : view.worldToView;
}

void LightOutline(const runtime::Light& light, const float4x4& worldToView,
                  const runtime::Camera& camera, SegmentSink sink, double pixelScale) {
  if (light.kind != kLightSphere && light.kind != kLightCone) return;
  const Point3 c = TransformPoint(worldToView, ToPoint3(light.position));
  const double range = light.range;
  const std::optional<Ring> edge = BallEdge(c, range, camera);
  if (light.kind == kLightSphere) {
    if (edge) DrawRing(*edge, RingSegments(*edge, camera, pixelScale), sink);
    return;
  }
  // A cone is the part of the ball within the half angle of its axis: the ball's edge where it
  // lies inside the cone, the rim circle where the cap meets the flank, and the flank's two
  // silhouette lines from the apex.
  const Point3 axis = Unit(TransformDirection(worldToView, ToPoint3(light.forward)));
  const double half = light.coneAngleDegrees * 0.5 * kPi / 180.0;
  if (edge) {
    const double cosHalf = std::cos(half);
    DrawRing(*edge, RingSegments(*edge, camera, pixelScale), sink, [&](Point3 p) {
      const Point3 v = p - c;
      return Dot(v, axis) >= cosHalf * Length(v);
    });
  }
  const Ring rim{c + axis * (range * std::cos(half)), axis, range * std::sin(half)};
  DrawRing(rim, RingSegments(rim, camera, pixelScale), sink);
  // The flank's line towards the rim point in direction u (at right angles to the axis) has
  // the normal n = cos(half) u - sin(half) axis; it is a silhouette line where n is at right
  // angles to the line of sight, which is the view axis (orthographic) or the line from the eye
  // to the apex (perspective, the line lies on the flank's plane through the apex). With
  // u = cos t e1 + sin t e2 that reads cos t (e1.s) + sin t (e2.s) = tan(half) (axis.s).
  const Point3 sight = camera.projection == runtime::Projection::Orthographic ? Point3{0, 0, 1} : c;
  const Point3 helper = std::fabs(axis.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
  const Point3 e1 = Unit(Cross(axis, helper));
  const Point3 e2 = Cross(axis, e1);
  const double p = Dot(e1, sight), q = Dot(e2, sight);
  const double ratio = std::tan(half) * Dot(axis, sight) / std::sqrt(p * p + q * q);
  if (!(std::fabs(ratio) <= 1.0)) return;  // the flank hides no line: the rim is the outline
  for (const double sign : {-1.0, 1.0}) {
    const double t = std::atan2(q, p) + sign * std::acos(ratio);
    sink(c, rim.centre + (e1 * (rim.radius * std::cos(t)) + e2 * (rim.radius * std::sin(t))));
  }
}

void BoxOutline(const runtime::Box& box, const float4x4& worldToView, SegmentSink sink) {
  Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (box.rotationKind == runtime::Box::Rotation::Quaternion) {
    QuaternionAxes(box.quaternion, axes);
  } else if (box.rotationKind == runtime::Box::Rotation::Matrix) {
    // The job turns the box by the rotation the host extracts from the matrix; use the same one.
    QuaternionAxes(runtime::RotationOfMatrix(box.matrix), axes);
  }
  const double h[3] = {box.halfSize.x, box.halfSize.y, box.halfSize.z};
  Point3 corners[8];
  for (int k = 0; k < 8; ++k) {
    Point3 p = ToPoint3(box.center);
    for (int a = 0; a < 3; ++a) p = p + axes[a] * ((k >> a & 1) ? h[a] : -h[a]);
    corners[k] = TransformPoint(worldToView, p);
  }
  // Corners k and k with one bit flipped share an edge.
  for (int k = 0; k < 8; ++k) {
    for (int a = 0; a < 3; ++a) {
      const int other = k ^ (1 << a);
      if (other > k) sink(corners[k], corners[other]);
    }
  }
}

}  // namespace footprint::tools
