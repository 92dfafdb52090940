// Coverage soundness by sampling: every point of an item's true volume that lies in the depth
// range and projects onto the grid must land in a cell inside the item's block, that is a row
// within element 0's row range whose span holds the column (column -1 or the column count for
// points beside the grid).
//
// The true volumes are the ball, the spherical sector and the oriented box that the records
// hold, taken as exact: the float values of the scene are read into double precision, and the
// samples are transformed and projected in double precision with the job's own matrices and
// grid mapping. The samples are
//   - points on the volume's surface and inside it, which carry its silhouette;
//   - points of the near and far planes, and of random depths along lines of sight through the
//     grid, that lie inside the volume, which carry the parts cut by the depth limits and the
//     parts of huge volumes close to the eye.
// Single-precision rounding can put an outline point (a box corner, a crossing) a few
// thousandths of a cell from its exact place, so a sample that falls within 0.01 cells of a
// cell boundary may count for the cell on either side of that boundary.
//
// Items of every class whose coverage is delicate are drawn alongside ordinary ones: cones of
// 175 to 360 degrees, cones whose cosine of half the angle rounds to 1, flat boxes crossing the
// near plane, boxes of half size up to 1e9 around and beside the eye, cone axes of extreme
// lengths, balls and wide cones whose surface passes through the eye or within an ulp of it,
// segment and point boxes across the depth planes, long thin boxes whose outline reaches far
// beyond the grid's sides, and lights and boxes at the edge of the guaranteed domain, in both
// projections, with one and two views and on grids from 1 x 1 to 240 x 135.
//
// Lines of sight are drawn through the grid and up to several grid widths beside it: a row that
// an item reaches only beyond the left or right edge must still hold column -1 or the column
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "support/random_items.h"
#include "tools/geometry/point3.h"

namespace footprint::testing {
namespace {

using runtime::Box;
using runtime::Camera;
using runtime::Light;
using runtime::Projection;
using runtime::Scene;
using runtime::View;
using tools::Point3;
using tools::ToPoint3;

constexpr double kPi = 3.14159265358979323846;
// How far from a cell boundary a sample may count for the neighbouring cell, in cells.
constexpr double kBoundarySlack = 0.01;

// Two unit vectors at right angles to the unit vector a.
void Basis(Point3 a, Point3& u, Point3& v) {
  u = Unit(Cross(a, std::fabs(a.x) < 0.6 ? Point3{1, 0, 0} : Point3{0, 1, 0}));
  v = Cross(a, u);
}

enum class ItemClass {
  OrdinarySphere,
  OrdinaryCone,
  OrdinaryBox,
  WideCone,
  NarrowCone,
  FlatBoxAtNearPlane,
  HugeBoxAroundEye,
  HugeBoxBesideEye,
  ExtremeConeAxis,
  DomainEdgeLight,
  EyeOnSurface,
  SegmentAcrossPlane,
  LongBoxPastSides,
  DomainEdgeBox,
  kCount
};

const char* ToString(ItemClass c) {
  static const char* const kNames[] = {"ordinary sphere",
                                       "ordinary cone",
                                       "ordinary box",
                                       "wide cone",
                                       "narrow cone",
                                       "flat box at near",
                                       "huge box around eye",
                                       "huge box beside eye",
                                       "extreme cone axis",
                                       "domain-edge light",
                                       "eye on the surface",
                                       "segment across a plane",
                                       "long box past the sides",
                                       "domain-edge box"};
  return kNames[static_cast<int>(c)];
}

// An item's true volume, in world space.
struct Volume {
  enum class Shape { Ball, Sector, Box } shape;
  Point3 centre;        // ball centre, cone apex, box centre
  double range = 0;     // ball and sector
  Point3 axis{};        // sector: unit axis
  double cosHalf = 0;   // sector: cos of half the opening angle (-1 for 180 degrees or more)
  Point3 boxAxes[3]{};  // box: the columns of its rotation, scaled as the host's quaternion scales
  double extents[3]{};

  bool Contains(Point3 p) const {
    const Point3 v = p - centre;
    switch (shape) {
      case Shape::Ball:
        return Dot(v, v) <= range * range;
      case Shape::Sector: {
        const double l = Length(v);
        return l <= range && (l == 0 || Dot(v, axis) >= cosHalf * l);
      }
      case Shape::Box:
        for (int i = 0; i < 3; ++i) {
          const Point3 a = boxAxes[i];
          if (std::fabs(Dot(v, a) / Dot(a, a)) > extents[i]) return false;
        }
        return true;
    }
    return false;
  }
};

struct Item {
  ItemClass itemClass;
  Volume volume;
  std::string description;
};

float UniformF(RandomItems& random, double lo, double hi) {
  return static_cast<float>(random.UniformDouble(lo, hi));
}
double LogUniform(RandomItems& random, double lo, double hi) {
  return std::exp(random.UniformDouble(std::log(lo), std::log(hi)));
}

// Points on the volume's surface and inside it.
std::vector<Point3> VolumeSamples(const Volume& vol, RandomItems& random, int count) {
  std::vector<Point3> out;
  out.reserve(static_cast<size_t>(count));
  switch (vol.shape) {
    case Volume::Shape::Ball:
      out.push_back(vol.centre);
      for (int n = 1; n < count; ++n) {
        const double r = n % 3 == 0 ? vol.range * std::cbrt(random.UniformDouble(0, 1)) : vol.range;
        out.push_back(vol.centre + random.Direction() * r);
      }
      break;
    case Volume::Shape::Sector: {
      Point3 u, v;
      Basis(vol.axis, u, v);
      out.push_back(vol.centre);
      out.push_back(vol.centre + vol.axis * vol.range);
      for (int n = 2; n < count; ++n) {
        // A third each on the lateral surface, on the spherical cap and inside.
        const int part = n % 3;
        const double c = part == 0 ? vol.cosHalf : random.UniformDouble(vol.cosHalf, 1.0);
        const double s = std::sqrt(std::max(0.0, 1 - c * c));
        const double phi = random.UniformDouble(0, 2 * kPi);
        const Point3 dir = vol.axis * c + (u * std::cos(phi) + v * std::sin(phi)) * s;
        const double r = part == 1 ? vol.range : vol.range * random.UniformDouble(0, 1);
        out.push_back(vol.centre + dir * r);
      }
      break;
    }
    case Volume::Shape::Box:
      for (int n = 0; n < count; ++n) {
        double t[3] = {random.UniformDouble(-1, 1), random.UniformDouble(-1, 1),
                       random.UniformDouble(-1, 1)};
        if (n % 4 != 0) t[n % 3] = (n / 3) % 2 == 0 ? -1.0 : 1.0;  // on a face
        if (n < 8) t[0] = n & 4 ? 1 : -1, t[1] = n & 2 ? 1 : -1, t[2] = n & 1 ? 1 : -1;
        Point3 p = vol.centre;
        for (int i = 0; i < 3; ++i) p = p + vol.boxAxes[i] * (t[i] * vol.extents[i]);
        out.push_back(p);
      }
      break;
  }
  return out;
}

// One view of a job, in double precision: its world-to-view transform and inverse, and the
// mapping of view-plane points to grid coordinates.
struct ViewMap {
  double m[3][4];    // view = m x (world, 1), rows of the matrix
  double inv[3][4];  // world = inv x (view, 1)
  bool orthographic;
  double nearPlane, farPlane;
  double sx, sy, ox, oy, gsx, gsy;
  int32_t columns, rows;

  ViewMap(const FootprintJob& job, int v) {
    const float4x4& w = job.worldToView[v];
    const float4 c[4] = {w.c0, w.c1, w.c2, w.c3};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 4; ++k) m[r][k] = r == 0 ? c[k].x : r == 1 ? c[k].y : c[k].z;
    }
    // Inverse of the affine map by the adjugate of its 3 x 3 part.
    const double(&a)[3][4] = m;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    double b[3][3];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        const int r1 = (k + 1) % 3, r2 = (k + 2) % 3, k1 = (r + 1) % 3, k2 = (r + 2) % 3;
        b[r][k] = (a[r1][k1] * a[r2][k2] - a[r1][k2] * a[r2][k1]) / det;
      }
    }
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) inv[r][k] = b[r][k];
      inv[r][3] = -(b[r][0] * a[0][3] + b[r][1] * a[1][3] + b[r][2] * a[2][3]);
    }
    orthographic = job.orthographic != 0;
    nearPlane = job.nearPlane;
    farPlane = job.farPlane;
    sx = job.viewScaleOffset[v].x;
    sy = job.viewScaleOffset[v].y;
    ox = job.viewScaleOffset[v].z;
    oy = job.viewScaleOffset[v].w;
    gsx = job.gridScale.x;
    gsy = job.gridScale.y;
    columns = job.gridSize.x;
    rows = job.gridSize.y;
  }

  static Point3 Apply(const double (&t)[3][4], Point3 p) {
    return {t[0][0] * p.x + t[0][1] * p.y + t[0][2] * p.z + t[0][3],
            t[1][0] * p.x + t[1][1] * p.y + t[1][2] * p.z + t[1][3],
            t[2][0] * p.x + t[2][1] * p.y + t[2][2] * p.z + t[2][3]};
  }

  // Grid coordinates of a world point in the depth range; false outside it.
  bool ToGrid(Point3 world, double& gx, double& gy) const {
    const Point3 e = Apply(m, world);
    const double depth = -e.z;
    if (!(nearPlane <= depth && depth <= farPlane)) return false;
    const double px = orthographic ? e.x : e.x / depth;
    const double py = orthographic ? e.y : e.y / depth;
    gx = gsx * (px * sx + ox);
    gy = gsy * (py * sy + oy);
    return true;
  }

  // The world point at depth `depth` on the line of sight through grid coordinates (gx, gy).
  Point3 FromGrid(double gx, double gy, double depth) const {
    const double px = (gx / gsx - ox) / sx;
    const double py = (gy / gsy - oy) / sy;
    const Point3 e = orthographic ? Point3{px, py, -depth} : Point3{px * depth, py * depth, -depth};
    return Apply(inv, e);
  }
};

// Points of the near and far planes and of random depths along lines of sight through the grid
// (and a little beyond its sides) that lie inside the volume.
std::vector<Point3> SightSamples(const Volume& vol, const ViewMap& map, RandomItems& random,
                                 int tries) {
  std::vector<Point3> out;
  const double lo = map.nearPlane;
  const double columns = map.columns;
  for (int n = 0; n < tries; ++n) {
    // Half of the lines through the grid, a third up to four grid widths beside it, the rest
    // far beyond its sides.
    const int part = n % 6;
    const double gx = part < 3   ? random.UniformDouble(-0.5, columns + 0.5)
                      : part < 5 ? random.UniformDouble(-4 * columns, 5 * columns)
                                 : (random.Below(2) == 0 ? -1.0 : 1.0) *
                                           LogUniform(random, 1, 1e6) * (columns + 1) +
                                       columns * 0.5;
    const double gy = random.UniformDouble(0, map.rows);
    double depth;
    switch (n % 4) {
      case 0:
        depth = map.nearPlane;
        break;
      case 1:
        depth = map.farPlane;
        break;
      default:
        depth =
            lo > 0 ? LogUniform(random, lo, map.farPlane) : random.UniformDouble(lo, map.farPlane);
        break;
    }
    const Point3 p = map.FromGrid(gx, gy, depth);
    if (vol.Contains(p)) out.push_back(p);
  }
  return out;
}

// The cells a grid coordinate may count for: its own and, within the slack of a boundary, the
// neighbour across it.
std::array<int32_t, 2> Candidates(double g, int32_t lo, int32_t hi) {
  const double f = std::floor(g);
  auto clamp = [&](double c) {
    return static_cast<int32_t>(std::min<double>(std::max<double>(c, lo), hi));
  };
  const double frac = g - f;
  const double other = frac < kBoundarySlack ? f - 1 : frac > 1 - kBoundarySlack ? f + 1 : f;
  return {clamp(f), clamp(other)};
}

struct Tally {
  int64_t samples[static_cast<int>(ItemClass::kCount)] = {};
  int64_t missed[static_cast<int>(ItemClass::kCount)] = {};
  int64_t itemsMissing[static_cast<int>(ItemClass::kCount)] = {};
  std::vector<std::string> examples;
};

bool Covered(std::span<const RowSpan> block, int32_t columns, int32_t rows, double gx, double gy) {
  for (const int32_t row : Candidates(gy, 0, rows - 1)) {
    if (row < block[0].first || row > block[0].last) continue;
    const RowSpan span = block[static_cast<size_t>(1 + row)];
    for (const int32_t col : Candidates(gx, -1, columns)) {
      if (span.first <= col && col <= span.last) return true;
    }
  }
  return false;
}

// Draws one item of the class, as a scene light or box and its true volume.
void Draw(ItemClass c, RandomItems& random, bool orthographic, Scene& scene,
          std::vector<Item>& lightItems, std::vector<Item>& boxItems) {
  auto lateral = [&](double depth) { return orthographic ? 12.0 : 0.7 * std::max(depth, 1.0); };
  auto addLight = [&](int32_t kind, float3 pos, float3 fwd, float range, float angle) {
    scene.lights.push_back(
        {.kind = kind, .position = pos, .forward = fwd, .range = range, .coneAngleDegrees = angle});
    Volume v;
    v.centre = ToPoint3(pos);
    v.range = range;
    const double half = double{angle} * 0.5 * kPi / 180.0;
    if (kind == kLightSphere || half >= kPi) {
      v.shape = Volume::Shape::Ball;
    } else {
      v.shape = Volume::Shape::Sector;
      v.axis = Unit(ToPoint3(fwd));
      v.cosHalf = std::cos(half);
    }
    std::ostringstream s;
    s.precision(9);
    s << (kind == kLightSphere ? "sphere" : "cone") << " at (" << pos.x << ", " << pos.y << ", "
      << pos.z << ") forward (" << fwd.x << ", " << fwd.y << ", " << fwd.z << ") range " << range
      << " angle " << angle;
    lightItems.push_back({c, v, s.str()});
  };
  auto addBox = [&](float3 centre, float3 half, bool rotated) {
    Box b;
    b.center = centre;
    b.halfSize = half;
    float4 q{0, 0, 0, 1};
    if (rotated) {
      const Point3 r = random.Direction();
      q = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z),
           UniformF(random, -1, 1)};
      b.rotationKind = Box::Rotation::Quaternion;
      b.quaternion = q;
    }
    scene.boxes.push_back(b);
    std::ostringstream s;
    s.precision(9);
    s << "box at (" << centre.x << ", " << centre.y << ", " << centre.z << ") half size (" << half.x
      << ", " << half.y << ", " << half.z << ")";
    if (rotated) s << " turned by (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    boxItems.push_back(
        {c, Volume{}, s.str()});  // the volume is set once the host's rotation is known
  };
  const Point3 randomAxis = random.Direction();
  const float3 fwd{static_cast<float>(randomAxis.x), static_cast<float>(randomAxis.y),
                   static_cast<float>(randomAxis.z)};
  const double depth = random.UniformDouble(-5, 60);
  const float3 pos{UniformF(random, -lateral(depth), lateral(depth)),
                   UniformF(random, -lateral(depth), lateral(depth)), static_cast<float>(-depth)};
  switch (c) {
    case ItemClass::OrdinarySphere:
      addLight(kLightSphere, pos, fwd, UniformF(random, 0, 10), 0);
      break;
    case ItemClass::OrdinaryCone:
      addLight(kLightCone, pos, fwd, UniformF(random, 0.1, 12), UniformF(random, 1, 170));
      break;
    case ItemClass::OrdinaryBox:
      addBox(pos, {UniformF(random, 0.1, 6), UniformF(random, 0.1, 6), UniformF(random, 0.1, 6)},
             random.Below(2) == 0);
      break;
    case ItemClass::WideCone: {
      const float angle = random.Below(4) == 0 ? 180.0f : UniformF(random, 175, 360);
      addLight(kLightCone, pos, fwd, UniformF(random, 1, 60), angle);
      break;
    }
    case ItemClass::NarrowCone: {
      const float angle = random.Below(4) == 0 ? 0.0f : UniformF(random, 0, 0.028);
      addLight(kLightCone, pos, fwd, UniformF(random, 1, 50), angle);
      break;
    }
    case ItemClass::FlatBoxAtNearPlane: {
      float3 half{UniformF(random, 0.2, 8), UniformF(random, 0.2, 8), UniformF(random, 0.2, 8)};
      (&half.x)[random.Below(3)] = 0.0f;
      const float3 centre{UniformF(random, -3, 3), UniformF(random, -3, 3),
                          UniformF(random, -3, 3)};
      addBox(centre, half, random.Below(2) == 0);
      break;
    }
    case ItemClass::HugeBoxAroundEye: {
      const float3 half{static_cast<float>(LogUniform(random, 1e5, 1e9)),
                        static_cast<float>(LogUniform(random, 1e5, 1e9)),
                        static_cast<float>(LogUniform(random, 1e5, 1e9))};
      const float3 centre{UniformF(random, -5, 5), UniformF(random, -5, 5),
                          UniformF(random, -10, 5)};
      addBox(centre, half, random.Below(2) == 0);
      break;
    }
    case ItemClass::HugeBoxBesideEye: {
      // One face at a small distance from the eye, on a random side; the box fills the rest.
      float3 half{static_cast<float>(LogUniform(random, 1e5, 1e9)),
                  static_cast<float>(LogUniform(random, 1e5, 1e9)),
                  static_cast<float>(LogUniform(random, 1e5, 1e9))};
      const int axis = static_cast<int>(random.Below(3));
      const double side = random.Below(2) == 0 ? -1.0 : 1.0;
      const double gap = LogUniform(random, 0.05, 20);
      float3 centre{UniformF(random, -5, 5), UniformF(random, -5, 5), UniformF(random, -10, 5)};
      (&centre.x)[axis] = static_cast<float>(side * ((&half.x)[axis] + gap));
      addBox(centre, half, false);
      break;
    }
    case ItemClass::ExtremeConeAxis: {
      const double length =
          random.Below(2) == 0 ? LogUniform(random, 1e-30, 1e-20) : LogUniform(random, 1e19, 1e30);
      const float3 f{static_cast<float>(randomAxis.x * length),
                     static_cast<float>(randomAxis.y * length),
                     static_cast<float>(randomAxis.z * length)};
      addLight(kLightCone, pos, f, UniformF(random, 0.5, 12), UniformF(random, 1, 170));
      break;
    }
    case ItemClass::DomainEdgeLight: {
      // Lights with ranges up to the domain's bound, at or around the eye.
      const bool cone = random.Below(2) == 0;
      const float range = static_cast<float>(LogUniform(random, 1e3, 1e9));
      const float3 p{UniformF(random, -range, range) * 0.5f, UniformF(random, -range, range) * 0.5f,
                     UniformF(random, -range, range) * 0.5f};
      addLight(cone ? kLightCone : kLightSphere, p, fwd, range, UniformF(random, 1, 170));
      break;
    }
    case ItemClass::EyeOnSurface: {
      // The eye (the view's origin) on the surface of a ball: exactly, with the centre at a
      // whole multiple of a Pythagorean triple of the range, or within an ulp of it, with the
      // centre rounded from a random direction or the range moved by an ulp.
      const double range = LogUniform(random, 10, 1e9);
      const int triple = static_cast<int>(random.Below(4));
      const Point3 exact[3] = {{0, 0, -1}, {0.6, 0, -0.8}, {3.0 / 13, 4.0 / 13, -12.0 / 13}};
      const double unit = triple == 2 ? 13 : 5;
      const float r = static_cast<float>(std::ldexp(1.0, std::ilogb(range / unit)) * unit);
      Point3 dir = triple < 3 ? exact[triple] : random.Direction();
      if (triple == 3 && dir.z > 0) dir.z = -dir.z;
      const float3 p{static_cast<float>(dir.x * r), static_cast<float>(dir.y * r),
                     static_cast<float>(dir.z * r)};
      const int nudge = static_cast<int>(random.Below(3)) - 1;
      const float rr = nudge == 0 ? r : std::nextafter(r, nudge > 0 ? 2 * r : 0.0f);
      const int kind = static_cast<int>(random.Below(3));
      if (kind == 0) {
        addLight(kLightSphere, p, fwd, rr, 0);
      } else if (kind == 1) {
        addLight(kLightCone, p, fwd, rr, UniformF(random, 180, 360));
      } else {
        // A cone whose axis points at the eye, so that its cap passes through it.
        const float3 toEye{-p.x, -p.y, -p.z};
        addLight(kLightCone, p, toEye, rr, UniformF(random, 10, 179));
      }
      break;
    }
    case ItemClass::SegmentAcrossPlane: {
      // A segment (two half sizes of zero) or a point, across or on the near or the far plane.
      const double scale = LogUniform(random, 1e-2, 1e3);
      float3 half{0, 0, 0};
      if (random.Below(5) != 0)
        (&half.x)[random.Below(3)] = static_cast<float>(scale * random.UniformDouble(0.5, 8));
      const double planeDepth = random.Below(3) == 0 ? (orthographic ? 80.0 : 100.0) : 0.0;
      const double reach = scale * 4;
      const float3 centre{UniformF(random, -reach, reach), UniformF(random, -reach, reach),
                          static_cast<float>(-planeDepth + random.UniformDouble(-reach, reach))};
      addBox(centre, half, random.Below(4) != 0);
      break;
    }
    case ItemClass::LongBoxPastSides: {
      // A long, thin or flat box turned a little about the view axis, whose outline runs far
      // past the grid's sides: some rows it reaches only there.
      const double length = LogUniform(random, 1e2, 1e7);
      const float thin = random.Below(2) == 0 ? 0.0f : static_cast<float>(length * 1e-4);
      const float3 half{static_cast<float>(length), thin, static_cast<float>(length * 0.04)};
      const double angle = random.UniformDouble(-0.2, 0.2);
      const double tilt = random.UniformDouble(-0.3, 0.3);
      Point3 axis{tilt, random.UniformDouble(-0.3, 0.3), 1};
      axis = Unit(axis);
      const double s = std::sin(angle / 2);
      const float4 q{static_cast<float>(axis.x * s), static_cast<float>(axis.y * s),
                     static_cast<float>(axis.z * s), static_cast<float>(std::cos(angle / 2))};
      const double z = orthographic ? random.UniformDouble(1, 70) : LogUniform(random, 0.01, 60);
      const double side = orthographic ? 12 : z * 0.6;
      const float3 centre{UniformF(random, -side, side), UniformF(random, -side, side),
                          static_cast<float>(-z)};
      Box b;
      b.center = centre;
      b.halfSize = half;
      b.rotationKind = Box::Rotation::Quaternion;
      b.quaternion = q;
      scene.boxes.push_back(b);
      std::ostringstream text;
      text.precision(9);
      text << "box at (" << centre.x << ", " << centre.y << ", " << centre.z << ") half size ("
           << half.x << ", " << half.y << ", " << half.z << ") turned by (" << q.x << ", " << q.y
           << ", " << q.z << ", " << q.w << ")";
      boxItems.push_back({c, Volume{}, text.str()});
      break;
    }
    case ItemClass::DomainEdgeBox: {
      // Boxes with centres and half sizes up to the domain's bounds.
      const double size = LogUniform(random, 1e3, 1e9);
      const float3 half{static_cast<float>(size * random.UniformDouble(0, 1)),
                        static_cast<float>(size * random.UniformDouble(0, 1)),
                        static_cast<float>(size * random.UniformDouble(0, 1))};
      const double reach = std::min(1e9, size * 1.5);
      const float3 centre{UniformF(random, -reach, reach), UniformF(random, -reach, reach),
                          UniformF(random, -reach, reach)};
      addBox(centre, half, random.Below(2) == 0);
      break;
    }
    case ItemClass::kCount:
      break;
  }
}

struct GridSize {
  int32_t width, height, tile;
};

Camera MakeCamera(bool orthographic, GridSize grid, float nearPlane, int viewCount) {
  Camera cam;
  cam.projection = orthographic ? Projection::Orthographic : Projection::Perspective;
  cam.verticalFovDegrees = 60.0f;
  cam.viewHeight = 24.0f;
  cam.nearPlane = nearPlane;
  cam.farPlane = orthographic ? 80.0f : 100.0f;
  cam.screenWidth = grid.width;
  cam.screenHeight = grid.height;
  cam.tileWidth = grid.tile;
  cam.tileHeight = grid.tile;
  cam.views.push_back(View::FromPose({0, 0, 0}, {0, 0, 0, 1}));
  if (viewCount == 2) cam.views.push_back(View::FromPose({0.7f, -0.3f, 1.5f}, {0.05f, 0.2f, 0, 1}));
  return cam;
}

// The box's true volume: turned by the rotation the host reports for its matrix, as the record
// asks (unnormalised, so a quaternion of length s scales the box by s^2).
Volume BoxVolume(const runtime::SceneJob& job, const BoxRecord& record) {
  float4 q{0, 0, 0, 1};
  if (job.job.boxRotationFromMatrix != 0) q = runtime::RotationOfMatrix(record.localToWorld);
  const Point3 qv{q.x, q.y, q.z};
  const double w = q.w;
  auto rotate = [&](Point3 v) {
    const Point3 t = Cross(qv, v) * 2.0;
    return (v + t * w) + Cross(qv, t);
  };
  Volume v;
  v.shape = Volume::Shape::Box;
  v.centre = ToPoint3(record.center);
  v.boxAxes[0] = rotate({1, 0, 0});
  v.boxAxes[1] = rotate({0, 1, 0});
  v.boxAxes[2] = rotate({0, 0, 1});
  v.extents[0] = record.extents.x;
  v.extents[1] = record.extents.y;
  v.extents[2] = record.extents.z;
  return v;
}

// Runs the scene (its lights described by lightItems, its boxes by boxItems, whose volumes are
// filled in here) and counts the samples of every item that fall outside its block. Returns the
// job with its spans.
runtime::SceneJob RunAndSample(const Scene& scene, std::vector<Item> items,
                               std::vector<Item> boxItems, RandomItems& random, int samples,
                               Tally& tally) {
  runtime::SceneJob job = runtime::BuildSceneJob(scene);
  for (size_t n = 0; n < boxItems.size(); ++n) boxItems[n].volume = BoxVolume(job, job.boxes[n]);
  items.insert(items.end(), boxItems.begin(), boxItems.end());

  runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  const runtime::RunReport report = runtime.Run(job.job, job.viewCount);
  EXPECT_TRUE(report.ok()) << report.message;
  if (!report.ok()) return job;

  for (int v = 0; v < job.viewCount; ++v) {
    const ViewMap map(job.job, v);
    for (size_t n = 0; n < items.size(); ++n) {
      const Item& item = items[n];
      const size_t index = static_cast<size_t>(v) * items.size() + n;
      const std::span<const RowSpan> block(job.spans.data() + index * job.job.spansPerItem,
                                           static_cast<size_t>(job.job.spansPerItem));
      std::vector<Point3> points = VolumeSamples(item.volume, random, samples);
      const std::vector<Point3> sight = SightSamples(item.volume, map, random, 2 * samples);
      points.insert(points.end(), sight.begin(), sight.end());
      const int k = static_cast<int>(item.itemClass);
      int64_t missed = 0;
      for (const Point3& p : points) {
        double gx, gy;
        if (!map.ToGrid(p, gx, gy) || !(gy >= 0 && gy < map.rows)) continue;
        ++tally.samples[k];
        if (Covered(block, map.columns, map.rows, gx, gy)) continue;
        if (++missed == 1 && (tally.itemsMissing[k] == 0 || tally.examples.size() < 12)) {
          const int32_t row = static_cast<int32_t>(std::floor(gy));
          std::ostringstream s;
          s << ToString(item.itemClass) << ": " << item.description
            << (map.orthographic ? ", orthographic" : ", perspective") << " near " << map.nearPlane
            << ", grid " << map.columns << " x " << map.rows << ", view " << v
            << ": sample at grid (" << gx << ", " << gy << "), row range (" << block[0].first
            << ", " << block[0].last << "), row " << row << " span ("
            << block[static_cast<size_t>(1 + row)].first << ", "
            << block[static_cast<size_t>(1 + row)].last << ")";
          tally.examples.push_back(s.str());
        }
      }
      tally.missed[k] += missed;
      if (missed > 0) ++tally.itemsMissing[k];
    }
  }
  return job;
}

std::string Summary(const Tally& tally) {
  std::ostringstream summary;
  for (int k = 0; k < static_cast<int>(ItemClass::kCount); ++k) {
    if (tally.samples[k] == 0) continue;
    summary << ToString(static_cast<ItemClass>(k)) << ": " << tally.missed[k] << " of "
            << tally.samples[k] << " samples missed, in " << tally.itemsMissing[k] << " items\n";
  }
  for (const std::string& e : tally.examples) summary << e << "\n";
  return summary.str();
}

int64_t TotalMissed(const Tally& tally) {
  int64_t total = 0;
  for (const int64_t m : tally.missed) total += m;
  return total;
}

// Three items of every class, on one grid, projection and view count.
void RunConfiguration(bool orthographic, int viewCount, GridSize grid, float nearPlane,
                      float farPlane, uint32_t seed, Tally& tally) {
  RandomItems random(seed);
  Scene scene;
  scene.camera = MakeCamera(orthographic, grid, nearPlane, viewCount);
  if (!orthographic) scene.camera.farPlane = farPlane;
  std::vector<Item> lightItems, boxItems;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < static_cast<int>(ItemClass::kCount); ++c) {
      Draw(static_cast<ItemClass>(c), random, orthographic, scene, lightItems, boxItems);
    }
  }
  RunAndSample(scene, lightItems, boxItems, random, 600, tally);
}

TEST(CoverageSampling, NoSampleOfAnyVolumeFallsOutsideItsBlock) {
  // 1 x 1, 3 x 2, 20 x 12, 64 x 36 and 240 x 135 cells.
  const GridSize grids[] = {
      {16, 16, 16}, {48, 32, 16}, {320, 180, 16}, {1024, 576, 16}, {1920, 1080, 8}};
  const float nearPlanes[] = {0.1f, 0.001f, 0.01f, 0.5f, 0.1f};
  // Far planes of perspective views: a far plane at the domain's scale keeps the far section of
  // a huge ball from covering for a lost near section.
  const float farPlanes[] = {100.0f, 1e9f, 100.0f, 1e5f, 100.0f};
  Tally tally;
  uint32_t seed = 11000;
  for (const bool orthographic : {false, true}) {
    for (const int viewCount : {1, 2}) {
      for (size_t g = 0; g < std::size(grids); ++g) {
        RunConfiguration(orthographic, viewCount, grids[g], nearPlanes[g], farPlanes[g], seed++,
                         tally);
      }
    }
  }
  for (int k = 0; k < static_cast<int>(ItemClass::kCount); ++k) {
    EXPECT_GT(tally.samples[k], 1000) << ToString(static_cast<ItemClass>(k));
  }
  EXPECT_EQ(TotalMissed(tally), 0) << Summary(tally);
}

// Items at the degenerate edges of the geometry, each with the rows it must fill from edge to
// edge (beyond both sides of the grid) where that is known, and sampled like the items above.
struct Example {
  const char* name;
  bool orthographic;
  GridSize grid;
  float nearPlane;
  ItemClass itemClass;
  std::function<void(Scene&)> add;  // adds the one light or box
  int32_t fullRowsFirst = 0, fullRowsLast = -1;
  float verticalFov = 60.0f;
  float farPlane = 0.0f;  // 0: the camera's usual far plane
};

void AddCone(Scene& s, float angle) {
  s.lights.push_back({.kind = kLightCone,
                      .position = {1.7f, -4.5f, -8.4f},
                      .forward = {-0.52f, 0.13f, 0.85f},
                      .range = 22,
                      .coneAngleDegrees = angle});
}
void AddBox(Scene& s, float3 centre, float3 half, float4 q = {0, 0, 0, 1}) {
  Box b{.center = centre, .halfSize = half};
  if (!(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1)) {
    b.rotationKind = Box::Rotation::Quaternion;
    b.quaternion = q;
  }
  s.boxes.push_back(b);
}
void AddNarrowCone(Scene& s, float angle) {
  s.lights.push_back({.kind = kLightCone,
                      .position = {-1.0f, 0.3f, -6.0f},
                      .forward = {1.0f, 0.1f, -0.2f},
                      .range = 5,
                      .coneAngleDegrees = angle});
}

std::vector<Example> Examples() {
  const GridSize tiles20x12{320, 180, 16};  // 20 x 12 cells
  const GridSize tiles40x30{640, 480, 16};  // 40 x 30 = 1200 cells
  std::vector<Example> table;
  // A cone whose ball holds the eye covers every cell, however wide it opens; near 180 degrees
  // its lateral surface flattens into a plane through the apex, and the outline built from it
  // would keep only a few columns of rows 2 to 4.
  for (const float angle : {179.0f, 179.95f, 180.0f, 200.0f, 300.0f, 360.0f}) {
    table.push_back({"wide cone", false, tiles20x12, 0.1f, ItemClass::WideCone,
                     [angle](Scene& s) { AddCone(s, angle); }, 0, 11});
  }
  // Cones whose cosine of half the angle rounds to 1: the angle test then rejects the axis
  // itself, and the far end of the axis must still be covered.
  for (const bool orthographic : {false, true}) {
    for (const float angle : {0.0f, 0.001f, 0.02f, 0.028f}) {
      table.push_back({"narrow cone", orthographic, tiles20x12, 0.1f, ItemClass::NarrowCone,
                       [angle](Scene& s) { AddNarrowCone(s, angle); }});
    }
  }
  // Flat boxes across the near plane, whose crossings come in near-coincident pairs that can
  // turn the outline walk back early.
  table.push_back(
      {"flat box", false, tiles20x12, 0.01f, ItemClass::FlatBoxAtNearPlane, [](Scene& s) {
         AddBox(s, {0.979044557f, 0.473086029f, -0.425900131f}, {1.44413686f, 2.80030799f, 0},
                {0.215468168f, -0.674853504f, 0.705794752f, 0.283888131f});
       }});
  table.push_back(
      {"flat box", false, tiles20x12, 0.01f, ItemClass::FlatBoxAtNearPlane, [](Scene& s) {
         AddBox(s, {-0.75884676f, 0.380654156f, 2.43471909f}, {1.85487545f, 3.7047081f, 0},
                {0.0457064025f, -0.739066005f, -0.672080636f, -0.447167546f});
       }});
  table.push_back(
      {"flat box", true, tiles20x12, 0.01f, ItemClass::FlatBoxAtNearPlane, [](Scene& s) {
         AddBox(s, {1.96519399f, -0.0536575615f, -2.98031521f}, {3.79799509f, 0, 3.17970967f},
                {0.140685767f, 0.247423679f, 0.958639145f, -0.729081452f});
       }});
  // A box around the eye covers all 1200 cells; from half size 3e6 (3e5 at near 0.01) its
  // single-precision near-plane crossings carry errors of whole cells.
  const std::pair<float, float> around[] = {{1e6f, 0.1f},  {3e6f, 0.1f},  {1e7f, 0.1f},
                                            {1e9f, 0.1f},  {3e5f, 0.01f}, {1e9f, 0.01f},
                                            {1e9f, 0.001f}};
  for (const auto& [half, nearPlane] : around) {
    for (const bool orthographic : {false, true}) {
      table.push_back({"box around the eye", orthographic, tiles40x30, nearPlane,
                       ItemClass::HugeBoxAroundEye,
                       [half](Scene& s) {
                         AddBox(s, {0, 0, -5}, {half, half, half});
                       },
                       0, 29});
    }
  }
  // A ground slab 1 below the eye fills the lower half of the screen, rows 0 to 14 of 30,
  // though its corners lie a million units away.
  for (const float half : {1e6f, 1e7f}) {
    table.push_back({"ground slab", false, tiles40x30, 0.1f, ItemClass::HugeBoxBesideEye,
                     [half](Scene& s) {
                       AddBox(s, {0, -(half + 1), 0}, {half, half, half});
                     },
                     0, 14});
  }
  // A ball whose surface passes exactly through the eye fills the view: the tangent length
  // from the eye is 0, and the near section's offset from the centre rounds to the range. So
  // do cones of 180 degrees and more whose cap passes through it, and the same balls from 1e5
  // to 1e9, also at near 1.
  const GridSize tiles8x8{64, 64, 8};
  const std::pair<float, float> throughEye[] = {{1e6f, 0.001f}, {1e5f, 0.001f}, {1e7f, 0.001f},
                                                {1e9f, 0.001f}, {1e7f, 1.0f},   {1e9f, 1.0f}};
  for (const auto& [range, nearPlane] : throughEye) {
    for (const float angle : {0.0f, 180.0f, 270.0f}) {
      table.push_back({"eye on the surface", false, tiles8x8, nearPlane, ItemClass::EyeOnSurface,
                       [range, angle](Scene& s) {
                         s.lights.push_back({.kind = angle == 0 ? kLightSphere : kLightCone,
                                             .position = {0, 0, -range},
                                             .forward = {0, 0, 1},
                                             .range = range,
                                             .coneAngleDegrees = angle});
                       },
                       0, 7, 90.0f, 1e9f});
    }
  }
  // Off the axis the ball fills the half of the view on its side.
  table.push_back({"eye on the surface", false, tiles8x8, 0.001f, ItemClass::EyeOnSurface,
                   [](Scene& s) {
                     s.lights.push_back({.kind = kLightSphere,
                                         .position = {3e5f, 4e5f, -1.2e6f},
                                         .range = 1.3e6f});
                   },
                   0, -1, 90.0f, 1e9f});
  // A segment across the near plane: its crossing, divided by a depth close to the plane that
  // rounding has made uncertain, sets the direction of its whole image; it passes through
  // cell (9, 1) of row 1.
  table.push_back(
      {"segment across the near plane",
       false,
       {64, 64, 4},
       0.001f,
       ItemClass::SegmentAcrossPlane,
       [](Scene& s) {
         AddBox(s, {0.25f, -1.5f, -2.5f}, {7.5208f, 0, 0}, {0, -0.99723f, 0.066482f, 1.03324f});
       },
       0,
       -1,
       90.0f,
       100.0f});
  // A long plank that takes the double-precision outline and reaches rows 10 and 11 only more
  // than a grid's width beyond the left edge: those rows must still hold column -1.
  table.push_back({"long box past the left side", false, tiles20x12, 0.01f,
                   ItemClass::LongBoxPastSides, [](Scene& s) {
                     AddBox(s, {9.39583874f, -5.10182619f, -21.9508114f},
                            {19831.2891f, 1.98312891f, 793.251587f},
                            {0.00105246645f, 0.0112797152f, -0.0668618977f, 0.997697949f});
                   }});
  return table;
}

TEST(CoverageSampling, ExamplesCoverTheirCells) {
  RandomItems random(12000);
  for (const Example& e : Examples()) {
    Scene scene;
    scene.camera = MakeCamera(e.orthographic, e.grid, e.nearPlane, 1);
    scene.camera.verticalFovDegrees = e.verticalFov;
    if (e.farPlane != 0.0f) scene.camera.farPlane = e.farPlane;
    e.add(scene);
    std::vector<Item> lightItems, boxItems;
    Item item{e.itemClass, Volume{}, e.name};
    if (!scene.lights.empty()) {
      const Light& l = scene.lights[0];
      item.volume.centre = ToPoint3(l.position);
      item.volume.range = l.range;
      const double half = double{l.coneAngleDegrees} * 0.5 * kPi / 180.0;
      item.volume.shape = half >= kPi ? Volume::Shape::Ball : Volume::Shape::Sector;
      item.volume.axis = Unit(ToPoint3(l.forward));
      item.volume.cosHalf = std::cos(half);
      lightItems.push_back(item);
    } else {
      boxItems.push_back(item);
    }
    Tally tally;
    const runtime::SceneJob job = RunAndSample(scene, lightItems, boxItems, random, 4000, tally);
    std::ostringstream what;
    what << e.name << (e.orthographic ? ", orthographic" : ", perspective") << ", near "
         << e.nearPlane << ", " << (scene.lights.empty() ? "box" : "light") << " "
         << (scene.lights.empty() ? scene.boxes[0].halfSize.x : scene.lights[0].coneAngleDegrees);
    SCOPED_TRACE(what.str());
    EXPECT_EQ(TotalMissed(tally), 0) << Summary(tally);
    const int32_t columns = job.job.gridSize.x;
    for (int32_t r = e.fullRowsFirst; r <= e.fullRowsLast; ++r) {
      const RowSpan span = job.spans[static_cast<size_t>(1 + r)];
      EXPECT_TRUE(span.first == -1 && span.last == columns) << "row " << r;
    }
    if (e.fullRowsLast >= e.fullRowsFirst) {
      EXPECT_LE(job.spans[0].first, e.fullRowsFirst);
      EXPECT_GE(job.spans[0].last, e.fullRowsLast);
    }
  }
}

}  // namespace
}  // namespace footprint::testing
