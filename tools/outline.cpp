#include "tools/outline.h"

#include <cmath>

namespace footprint::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kCircleSegments = 72;

Point3 Add(Point3 a, Point3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 Scale(Point3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
double Dot(Point3 a, Point3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 Cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point3 Unit(Point3 a) {
  return Scale(a, 1.0 / std::sqrt(Dot(a, a)));
}

Point3 TransformPoint(const float4x4& m, Point3 p) {
  return {double{m.c0.x} * p.x + double{m.c1.x} * p.y + double{m.c2.x} * p.z + m.c3.x,
          double{m.c0.y} * p.x + double{m.c1.y} * p.y + double{m.c2.y} * p.z + m.c3.y,
          double{m.c0.z} * p.x + double{m.c1.z} * p.y + double{m.c2.z} * p.z + m.c3.z};
}

Point3 TransformDirection(const float4x4& m, Point3 d) {
  return {m.c0.x * d.x + m.c1.x * d.y + m.c2.x * d.z, m.c0.y * d.x + m.c1.y * d.y + m.c2.y * d.z,
          m.c0.z * d.x + m.c1.z * d.y + m.c2.z * d.z};
}

// The circle around `centre` of the given radius in the plane at right angles to `normal`.
void Circle(Point3 centre, Point3 normal, double radius, const SegmentSink& sink) {
  const Point3 n = Unit(normal);
  const Point3 helper = std::fabs(n.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
  const Point3 e1 = Unit(Cross(n, helper));
  const Point3 e2 = Cross(n, e1);
  auto at = [&](int k) {
    const double t = 2.0 * kPi * k / kCircleSegments;
    return Add(centre, Add(Scale(e1, radius * std::cos(t)), Scale(e2, radius * std::sin(t))));
  };
  for (int k = 0; k < kCircleSegments; ++k) sink(at(k), at(k + 1));
}

// Rotation columns of a unit quaternion (x, y, z, w).
void QuaternionAxes(float4 q, Point3 axes[3]) {
  const double n =
      std::sqrt(double{q.x} * q.x + double{q.y} * q.y + double{q.z} * q.z + double{q.w} * q.w);
  const double x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
  axes[0] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)};
  axes[1] = {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)};
  axes[2] = {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
}

}  // namespace

float4x4 ViewMatrix(const runtime::View& view) {
  return view.fromPose ? runtime::WorldToViewFromPose(view.position, view.orientation)
                       : view.worldToView;
}

void LightOutline(const runtime::Light& light, const float4x4& worldToView, bool orthographic,
                  const SegmentSink& sink) {
  const Point3 c =
      TransformPoint(worldToView, {light.position.x, light.position.y, light.position.z});
  const double range = light.range;
  if (light.kind == kLightSphere) {
    if (orthographic) {
      Circle(c, {0, 0, 1}, range, sink);
      return;
    }
    // Seen from the eye, the ball's edge is the circle of points whose line of sight touches it:
    // it lies at distance d - R^2 / d along the line to the centre, with radius R sqrt(d^2 - R^2) /
    // d.
    const double d = std::sqrt(Dot(c, c));
    if (d > range) {
      Circle(Scale(c, 1.0 - (range * range) / (d * d)), c,
             range * std::sqrt(d * d - range * range) / d, sink);
    }
    return;
  }
  if (light.kind != kLightCone) return;
  const Point3 axis =
      Unit(TransformDirection(worldToView, {light.forward.x, light.forward.y, light.forward.z}));
  const double half = light.coneAngleDegrees * 0.5 * kPi / 180.0;
  const Point3 baseCentre = Add(c, Scale(axis, range * std::cos(half)));
  const double baseRadius = range * std::sin(half);
  Circle(baseCentre, axis, baseRadius, sink);
  const Point3 helper = std::fabs(axis.x) < 0.9 ? Point3{1, 0, 0} : Point3{0, 1, 0};
  const Point3 e1 = Unit(Cross(axis, helper));
  const Point3 e2 = Cross(axis, e1);
  for (int k = 0; k < 8; ++k) {
    const double t = 2.0 * kPi * k / 8;
    sink(c, Add(baseCentre,
                Add(Scale(e1, baseRadius * std::cos(t)), Scale(e2, baseRadius * std::sin(t)))));
  }
}

void BoxOutline(const runtime::Box& box, const float4x4& worldToView, const SegmentSink& sink) {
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
    Point3 p{box.center.x, box.center.y, box.center.z};
    for (int a = 0; a < 3; ++a) p = Add(p, Scale(axes[a], (k >> a & 1) ? h[a] : -h[a]));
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
