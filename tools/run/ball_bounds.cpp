/*
 * Works out which tiles of the grid a light or box can reach between two depths, in double
 * precision. There are two routes: a bounding ball in view space, whose extent is found separately
 * in x and y, and a convex solid given by its corners, whose cut is projected point by point.
 * Cones and boxes take the solid, while other lights, and cones too wide or without a direction,
 * fall back to the ball. Both routes end in TilesOf, and both measure depth as -z.
 */
#include "tools/run/ball_bounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace footprint::tools {

namespace {

struct Point {
  double x, y, z;
};

// Pass w = 1 for a position and w = 0 for a direction, which must not pick up the translation in
// c3.
Point Transform(const float4x4& m, float3 p, double w) {
  return {double{m.c0.x} * p.x + double{m.c1.x} * p.y + double{m.c2.x} * p.z + double{m.c3.x} * w,
          double{m.c0.y} * p.x + double{m.c1.y} * p.y + double{m.c2.y} * p.z + double{m.c3.y} * w,
          double{m.c0.z} * p.x + double{m.c1.z} * p.y + double{m.c2.z} * p.z + double{m.c3.z} * w};
}

// The range of lateral / depth over the disk of centre (c, d) and radius r cut to depths
// [n, f]; false when the cut is empty.
bool SlopeRange(double c, double d, double r, double n, double f, double& lo, double& hi) {
  if (d + r < n || d - r > f) return false;
  lo = INFINITY;
  hi = -INFINITY;
  auto take = [&](double slope) {
    lo = std::min(lo, slope);
    hi = std::max(hi, slope);
  };
  for (double plane : {n, f}) {
    // Half the chord that the plane cuts from the disk, squared; negative when the plane misses
    // it. The division by the plane's depth requires n and f to be above zero.
    const double k2 = r * r - (plane - d) * (plane - d);
    if (k2 >= 0.0) {
      take((c - std::sqrt(k2)) / plane);
      take((c + std::sqrt(k2)) / plane);
    }
  }
  // Tangent lines lateral = s depth: (c - s d)^2 = r^2 (1 + s^2).
  const double a = d * d - r * r, b = -2.0 * c * d, k = c * c - r * r;
  // A quarter of the quadratic's discriminant, negative when the eye lies inside the disk and no
  // tangent exists. For c = 0, d = 5, r = 3, a is 16 and this is 144, so the slopes are -0.75 and
  // 0.75. When a is 0 the equation is linear and has a single root.
  const double disc = r * r * (c * c + d * d - r * r);
  double roots[2];
  int count = 0;
  if (a != 0.0 && disc >= 0.0) {
    roots[count++] = (c * d - std::sqrt(disc)) / a;
    roots[count++] = (c * d + std::sqrt(disc)) / a;
  } else if (a == 0.0 && b != 0.0) {
    roots[count++] = -k / b;
  }
  for (int n2 = 0; n2 < count; ++n2) {
    const double s = roots[n2];
    const double touch = (c * s + d) / (1.0 + s * s);  // depth of the tangent point
    // A tangent counts only if it touches the disk within the cut; otherwise the chords at the
    // planes set the limit. In the example above the touch depth is 5 / 1.5625 = 3.2.
    if (touch >= n && touch <= f) take(s);
  }
  return lo <= hi;
}

// The disk's own lateral extremes, for an orthographic camera, where lateral positions map to
// the screen without a division.
bool LateralRange(double c, double d, double r, double n, double f, double& lo, double& hi) {
  if (d + r < n || d - r > f) return false;
  lo = c - r;
  hi = c + r;
  return true;
}

// The tiles of lateral extents [xlo, xhi] by [ylo, yhi] (slopes or positions), widened by a
// millionth of a tile.
TileRect TilesOf(const runtime::GridMapping& g, double xlo, double xhi, double ylo, double yhi) {
  const float4 so = g.viewScaleOffset;
  auto cell = [](double at, double margin, int32_t count) {
    // Clamping comes before the cast because a far-off position may not fit in an int32_t. The
    // limits -1 and count keep off-screen extents recognisable: beyond the right edge x0 becomes
    // count and x1 count - 1, so x0 ends above x1.
    return static_cast<int32_t>(std::clamp(std::floor(at + margin), -1.0, double(count)));
  };
  TileRect t{cell(g.gridScale.x * (xlo * so.x + so.z), -1e-6, g.columns),
             cell(g.gridScale.x * (xhi * so.x + so.z), 1e-6, g.columns),
             cell(g.gridScale.y * (ylo * so.y + so.w), -1e-6, g.rows),
             cell(g.gridScale.y * (yhi * so.y + so.w), 1e-6, g.rows)};
  t.x0 = std::max(t.x0, 0);
  t.y0 = std::max(t.y0, 0);
  t.x1 = std::min(t.x1, g.columns - 1);
  t.y1 = std::min(t.y1, g.rows - 1);
  return t;
}

// The tiles of the convex solid with these corners (view space, z = -depth), cut to depths
// [n, f].
TileRect SolidTiles(const runtime::GridMapping& g, runtime::Projection projection,
                    const std::vector<Point>& corners, double n, double f) {
  double xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
  const bool perspective = projection == runtime::Projection::Perspective;
  auto take = [&](double x, double y, double depth) {
    if (perspective) x /= depth, y /= depth;
    xlo = std::min(xlo, x), xhi = std::max(xhi, x);
    ylo = std::min(ylo, y), yhi = std::max(yhi, y);
  };
  for (size_t a = 0; a < corners.size(); ++a) {
    const Point& p = corners[a];
    const double dp = -p.z;
    if (dp >= n && dp <= f) take(p.x, p.y, dp);
    // The extremes of the cut solid lie at its corners or where its edges cross a plane. Trying
    // every pair of corners needs no edge list, and the extra pairs only add points inside the
    // convex solid.
    for (size_t b = a + 1; b < corners.size(); ++b) {
      const Point& q = corners[b];
      const double dq = -q.z;
      for (double plane : {n, f}) {
        if ((dp < plane) == (dq < plane) || dp == dq) continue;
        // For depths 1 and 5 and a plane at 2, t is 0.25. The skip above ensures that the divisor
        // is not zero.
        const double t = (plane - dp) / (dq - dp);
        take(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, plane);
      }
    }
  }
  if (!(xlo <= xhi) || !(ylo <= yhi)) return {};
  return TilesOf(g, xlo, xhi, ylo, yhi);
}

// Takes doubles, unlike Transform, so that computed corners are not rounded to float first.
Point ToView(const float4x4& m, double x, double y, double z) {
  const float4x4& c = m;
  return {double{c.c0.x} * x + double{c.c1.x} * y + double{c.c2.x} * z + double{c.c3.x},
          double{c.c0.y} * x + double{c.c1.y} * y + double{c.c2.y} * z + double{c.c3.y},
          double{c.c0.z} * x + double{c.c1.z} * y + double{c.c2.z} * z + double{c.c3.z}};
}

}  // namespace

ViewBall BallOf(const float4x4& worldToView, const runtime::Light& light) {
  if (light.kind != kLightCone && light.kind != kLightSphere) return {};
  const Point apex = Transform(worldToView, light.position, 1.0);
  double radius = light.range, along = 0.0;
  if (light.kind == kLightCone) {
    const double half = 0.5 * double{light.coneAngleDegrees} * 3.14159265358979323846 / 180.0;
    const double c = std::cos(half);
    // Up to a half angle of 45 degrees the ball passes through the apex and the rim: range 10 at
    // 30 degrees gives radius 5.77, centred 5.77 along the axis. Wider cones use a ball centred on
    // the rim's disk: at 60 degrees, radius 8.66 centred 5 along. From 90 degrees on, the whole
    // range around the apex is kept.
    if (c >= std::sqrt(0.5)) {
      radius = light.range / (2.0 * c);
      along = radius;
    } else if (c > 0.0) {
      radius = light.range * std::sin(half);
      along = light.range * c;
    }
  }
  Point axis = Transform(worldToView, light.forward, 0.0);
  const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  // Only the axis is normalised, while range and radius stay in world units, so the matrix must
  // preserve lengths.
  if (along != 0.0 && length > 0.0) {
    axis = {axis.x / length, axis.y / length, axis.z / length};
    return {apex.x + axis.x * along, apex.y + axis.y * along, -(apex.z + axis.z * along), radius,
            true};
  }
  return {apex.x, apex.y, -apex.z, light.range, true};
}

// Half the box's diagonal holds it in any rotation, so the rotation is not read: half sizes 1, 2,
// 2 give radius 3.
ViewBall BallOf(const float4x4& worldToView, const runtime::Box& box) {
  const Point c = Transform(worldToView, box.center, 1.0);
  const double h =
      std::sqrt(double{box.halfSize.x} * box.halfSize.x + double{box.halfSize.y} * box.halfSize.y +
                double{box.halfSize.z} * box.halfSize.z);
  return {c.x, c.y, -c.z, h, true};
}

TileRect BallTiles(const runtime::GridMapping& g, runtime::Projection projection,
                   const ViewBall& ball, double n, double f) {
  const auto range = projection == runtime::Projection::Perspective ? SlopeRange : LateralRange;
  double xlo, xhi, ylo, yhi;
  if (!ball.present || !range(ball.x, ball.depth, ball.radius, n, f, xlo, xhi) ||
      !range(ball.y, ball.depth, ball.radius, n, f, ylo, yhi)) {
    return {};
  }
  return TilesOf(g, xlo, xhi, ylo, yhi);
}

TileRect ItemTiles(const runtime::GridMapping& g, runtime::Projection projection, const float4x4& m,
                   const runtime::Light& light, double n, double f) {
  if (light.kind != kLightCone) return BallTiles(g, projection, BallOf(m, light), n, f);
  const double half = 0.5 * double{light.coneAngleDegrees} * 3.14159265358979323846 / 180.0;
  const double cosine = std::cos(half), sine = std::sin(half);
  const double ax = light.forward.x, ay = light.forward.y, az = light.forward.z;
  const double length = std::sqrt(ax * ax + ay * ay + az * az);
  // The negated tests also send NaN to the ball. A cosine near zero means a half angle close to 90
  // degrees.
  if (!(cosine > 1e-3) || !(length > 0.0)) return BallTiles(g, projection, BallOf(m, light), n, f);
  // The axis and two directions across it, in world space.
  const double u[3] = {ax / length, ay / length, az / length};
  double v[3] = {-u[1], u[0], 0.0};
  // The first choice of v shrinks to nothing as the axis nears z, and normalising it would divide
  // by zero. For u = (0, 0, 1) this one gives (0, -1, 0).
  if (std::fabs(u[2]) > 0.9) v[0] = 0.0, v[1] = -u[2], v[2] = u[1];
  const double vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (double& e : v) e /= vl;
  const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
  const double range = light.range;
  // Within its half angle and its range the sector lies within distance range along the axis
  // and radius range x sin(half) across it, and within the cone: between the apex, the disk at
  // range x cos(half) and the disk at range, both of that radius. An octagon around a circle
  // reaches 1 / cos(22.5 degrees) of its radius.
  const double radius = range * sine / std::cos(3.14159265358979323846 / 8.0);
  const double p[3] = {light.position.x, light.position.y, light.position.z};
  std::vector<Point> corners{ToView(m, p[0], p[1], p[2])};
  // Two octagons and the apex make 17 corners. Range 10 at a half angle of 30 degrees puts them at
  // 8.66 and 10 along the axis.
  for (double along : {range * cosine, range}) {
    for (int k = 0; k < 8; ++k) {
      const double phi = k * 3.14159265358979323846 / 4.0;
      const double c = radius * std::cos(phi), s2 = radius * std::sin(phi);
      corners.push_back(ToView(m, p[0] + u[0] * along + v[0] * c + w[0] * s2,
                               p[1] + u[1] * along + v[1] * c + w[1] * s2,
                               p[2] + u[2] * along + v[2] * c + w[2] * s2));
    }
  }
  return SolidTiles(g, projection, corners, n, f);
}

TileRect ItemTiles(const runtime::GridMapping& g, runtime::Projection projection, const float4x4& m,
                   const runtime::Box& box, double n, double f) {
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (box.rotationKind == runtime::Box::Rotation::Quaternion) {
    runtime::QuaternionColumns(box.quaternion, r);
  } else if (box.rotationKind == runtime::Box::Rotation::Matrix) {
    runtime::QuaternionColumns(runtime::RotationOfMatrix(box.matrix), r);
  }
  const double h[3] = {box.halfSize.x, box.halfSize.y, box.halfSize.z};
  std::vector<Point> corners;
  for (int k = 0; k < 8; ++k) {
    double p[3] = {box.center.x, box.center.y, box.center.z};
    for (int axis = 0; axis < 3; ++axis) {
      // Each bit of k picks the side on one axis: k = 5 is plus on axes 0 and 2, minus on axis 1.
      const double sign = (k >> axis) & 1 ? 1.0 : -1.0;
      for (int e = 0; e < 3; ++e) p[e] += sign * h[axis] * r[axis][e];
    }
    corners.push_back(ToView(m, p[0], p[1], p[2]));
  }
  return SolidTiles(g, projection, corners, n, f);
}

}  // namespace footprint::tools
