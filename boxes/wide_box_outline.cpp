#include "boxes/wide_box_outline.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "core/float_math.h"

namespace footprint {
namespace {

struct Point2 {
  double x, y;
};
struct Point3 {
  double x, y, z;
};

Point3 Cross(Point3 a, Point3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Turn(Point2 a, Point2 b, Point2 c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// View-plane units per column and per row: the smaller is the cell size the error is held to.
double CellSize(const FootprintJob& job) {
  const int32_t v = job.viewIndex;
  const double column = 1.0 / std::fabs(double{job.gridScale.x} * job.viewScaleOffset[v].x);
  const double row = std::fabs((double{job.viewTop[v]} - job.viewBottom[v]) * job.rowStep);
  return column < row ? column : row;
}

// The eight corners in view space as (x, y, depth), by the same construction as the
// single-precision path: v = extents x sign, rotated by (q, w) unnormalised, plus the centre,
// then the view matrix's first three rows.
void PlaceCorners(const FootprintJob& job, float3 centre, float3 extents, float3 q, float w,
                  Point3* corners) {
  const float4x4& m = job.worldToView[job.viewIndex];
  const Point3 qv{q.x, q.y, q.z};
  for (int32_t i = 0; i < 8; ++i) {
    const Point3 v{(i & 4) ? extents.x : -double{extents.x},
                   (i & 2) ? extents.y : -double{extents.y},
                   (i & 1) ? extents.z : -double{extents.z}};
    const Point3 d = Cross(qv, v);
    const Point3 t{d.x + d.x, d.y + d.y, d.z + d.z};
    const Point3 qt = Cross(qv, t);
    const Point3 p{centre.x + (v.x + w * t.x + qt.x), centre.y + (v.y + w * t.y + qt.y),
                   centre.z + (v.z + w * t.z + qt.z)};
    const double ex = double{m.c0.x} * p.x + double{m.c1.x} * p.y + double{m.c2.x} * p.z + m.c3.x;
    const double ey = double{m.c0.y} * p.x + double{m.c1.y} * p.y + double{m.c2.y} * p.z + m.c3.y;
    const double ez = double{m.c0.z} * p.x + double{m.c1.z} * p.y + double{m.c2.z} * p.z + m.c3.z;
    corners[i] = {ex, ey, -ez};
  }
}

Point2 Project(const FootprintJob& job, Point3 p, double depth) {
  if (job.orthographic != 0) return {p.x, p.y};
  return {p.x / depth, p.y / depth};
}

// The corners in the depth range and the crossings of the twelve edges (corner pairs that
// differ in one bit) with the near and far planes. A crossing lies on its plane, so it is
// divided by the plane's depth.
int32_t ClipPoints(const FootprintJob& job, const Point3* corners, Point2* points) {
  const double nearPlane = job.nearPlane;
  const double farPlane = job.farPlane;
  int32_t n = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const double depth = corners[i].z;
    if (depth >= nearPlane && depth <= farPlane) points[n++] = Project(job, corners[i], depth);
  }
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t bit = 1; bit < 8; bit <<= 1) {
      if ((i & bit) != 0) continue;
      const Point3 a = corners[i];
      const Point3 b = corners[i | bit];
      for (const double plane : {nearPlane, farPlane}) {
        if ((a.z < plane) == (b.z < plane)) continue;
        const double s = (plane - a.z) / (b.z - a.z);
        const Point3 p{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, plane};
        points[n++] = Project(job, p, plane);
      }
    }
  }
  return n;
}

// Monotone chain, clockwise (upper chain left to right, lower chain back), NaN points left out.
int32_t Hull(const Point2* points, int32_t count, Point2* hull) {
  Point2 sorted[32];
  int32_t n = 0;
  for (int32_t m = 0; m < count; ++m) {
    const Point2 p = points[m];
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) continue;
    int32_t k = n++;
    for (; k > 0 && (p.x < sorted[k - 1].x || (p.x == sorted[k - 1].x && p.y < sorted[k - 1].y));
         --k) {
      sorted[k] = sorted[k - 1];
    }
    sorted[k] = p;
  }
  if (n <= 1) {
    if (n == 1) hull[0] = sorted[0];
    return n;
  }
  int32_t h = 0;
  for (int32_t m = 0; m < n; ++m) {
    while (h >= 2 && Turn(hull[h - 2], hull[h - 1], sorted[m]) >= 0.0) --h;
    hull[h++] = sorted[m];
  }
  const int32_t upper = h + 1;
  for (int32_t m = n - 2; m >= 0; --m) {
    while (h >= upper && Turn(hull[h - 2], hull[h - 1], sorted[m]) >= 0.0) --h;
    hull[h++] = sorted[m];
  }
  return h - 1;  // the chain ends on its first point again
}

// Moves the closed chain in[0 .. count - 1] onto the near side of one side of the window: every
// point whose axis-coordinate (x when axis is 0, y otherwise) times sign exceeds limit times
// sign gets that coordinate set to limit, and where an edge crosses the side the crossing is
// inserted, so that the new chain is the image of the old one under that clamp, line for line.
// A row line thus meets the new chain where it met the old one, but no farther out than the
// side: the part of an outline beyond the side still reaches the side in every row it reached.
// Returns the new count (at most twice the old).
int32_t ClampToSide(const Point2* in, int32_t count, int axis, double sign, double limit,
                    Point2* out) {
  auto beyond = [&](Point2 p) { return sign * ((axis == 0 ? p.x : p.y) - limit) > 0.0; };
  auto clamped = [&](Point2 p) {
    (axis == 0 ? p.x : p.y) = limit;
    return p;
  };
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Point2 a = in[i];
    const Point2 b = in[i + 1 < count ? i + 1 : 0];
    out[n++] = beyond(a) ? clamped(a) : a;
    if (beyond(a) != beyond(b)) {
      const double av = axis == 0 ? a.x : a.y;
      const double bv = axis == 0 ? b.x : b.y;
      const double s = (limit - av) / (bv - av);
      out[n++] = clamped(Point2{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s});
    }
  }
  return n;
}

}  // namespace

bool NeedsWideOutline(const FootprintJob& job, const float3* corners) {
  // Plain comparisons rather than fmax: this runs for every box. A NaN or infinite coordinate
  // fails its "at most the largest float" test and keeps the single-precision outline.
  float size = 0.0f;
  float minDepth = corners[0].z;
  float maxDepth = corners[0].z;
  bool finite = true;
  for (int32_t i = 0; i < 8; ++i) {
    const float3 c = corners[i];
    const float ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
    finite = finite && ax <= FLT_MAX && ay <= FLT_MAX && az <= FLT_MAX;
    size = ax > size ? ax : size;
    size = ay > size ? ay : size;
    size = az > size ? az : size;
    minDepth = c.z < minDepth ? c.z : minDepth;
    maxDepth = c.z > maxDepth ? c.z : maxDepth;
  }
  return NeedsWideOutline(job, CornerBounds{size, minDepth, maxDepth, finite});
}

bool NeedsWideOutline(const FootprintJob& job, const CornerBounds& bounds) {
  if (!bounds.finite) return false;
  // Nothing of the box in the depth range: nothing to mark either way.
  if (!(bounds.maxDepth >= job.nearPlane && bounds.minDepth <= job.farPlane)) return false;
  const double limit = 65536.0 * CellSize(job);
  if (job.orthographic != 0) return bounds.size > limit;
  const double nearest = bounds.minDepth > job.nearPlane ? bounds.minDepth : job.nearPlane;
  return nearest > 0.0 && bounds.size > limit * nearest;
}

int32_t WideOutline(const FootprintJob& job, float3 centre, float3 extents, float3 q, float w,
                    float2* outline) {
  Point3 corners[8];
  PlaceCorners(job, centre, extents, q, w, corners);
  Point2 points[32];
  const int32_t count = ClipPoints(job, corners, points);

  // The window: the grid's view-plane rectangle, as the marking maps points and as the row
  // lines run, widened by its own size on every side. The outline beyond it covers no cell
  // and cutting it there keeps every coordinate small enough for float crossings.
  const int32_t v = job.viewIndex;
  const float4 so = job.viewScaleOffset[v];
  const double xs[2] = {(0.0 / job.gridScale.x - so.z) / so.x,
                        (static_cast<double>(job.gridSize.x) / job.gridScale.x - so.z) / so.x};
  const double ys[4] = {
      (0.0 / job.gridScale.y - so.w) / so.y,
      (static_cast<double>(job.gridSize.y) / job.gridScale.y - so.w) / so.y, job.viewBottom[v],
      double{job.viewBottom[v]} + static_cast<double>(job.gridSize.y) * job.rowStep *
                                      (double{job.viewTop[v]} - job.viewBottom[v])};
  double x0 = MinNumber(xs[0], xs[1]), x1 = MaxNumber(xs[0], xs[1]);
  double y0 = MinNumber(MinNumber(ys[0], ys[1]), MinNumber(ys[2], ys[3]));
  double y1 = MaxNumber(MaxNumber(ys[0], ys[1]), MaxNumber(ys[2], ys[3]));
  const double width = x1 - x0, height = y1 - y0;
  x0 -= width;
  x1 += width;
  y0 -= height;
  y1 += height;

  // The outline (a point and a segment included, as a chain that closes on itself) is clamped
  // into the window side by side rather than cut: a row that the box reaches only beyond the
  // grid's left or right side still reaches the window's side, and so column -1 or the column
  // count. A convex outline's chain crosses each side at most twice, so each clamp adds at most
  // two points.
  Point2 a[kWideOutlineCapacity];
  Point2 b[kWideOutlineCapacity];
  int32_t n = Hull(points, count, a);
  n = ClampToSide(a, n, 0, -1.0, x0, b);
  n = ClampToSide(b, n, 0, 1.0, x1, a);
  n = ClampToSide(a, n, 1, -1.0, y0, b);
  n = ClampToSide(b, n, 1, 1.0, y1, a);
  for (int32_t i = 0; i < n; ++i) {
    outline[i] = float2{static_cast<float>(a[i].x), static_cast<float>(a[i].y)};
  }
  return n;
}

}  // namespace footprint
