// From a camera, lights and boxes to the job's record. The grid is laid so that its cells are
// the screen's tiles exactly: the viewport runs 0..1 over the screen, gridScale counts tiles per
// viewport, and the row lines are spaced one tile height apart from the bottom edge.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "footprint/runtime.h"
#include "runtime/scene_job.h"

namespace footprint::runtime {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

bool Finite(float3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(float4 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool Finite(const float4x4& m) {
  return Finite(m.c0) && Finite(m.c1) && Finite(m.c2) && Finite(m.c3);
}

bool WithinMagnitude(float v, float bound) {
  return std::fabs(v) <= bound;  // false for NaN
}
bool WithinMagnitude(float3 v, float bound) {
  return WithinMagnitude(v.x, bound) && WithinMagnitude(v.y, bound) && WithinMagnitude(v.z, bound);
}
std::string Num(float3 v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
}

// The lights and boxes the job covers soundly (see kMaxItemMagnitude). Lights of kinds the job
// skips are not checked; a sphere's forward and cone angle are never read.
std::string ValidateLight(const Light& light, size_t n) {
  if (light.kind != kLightCone && light.kind != kLightSphere) return {};
  const std::string name = "lights[" + std::to_string(n) + "]";
  if (!WithinMagnitude(light.position, kMaxItemMagnitude)) {
    return name + ".position must have every component within +-1e9 (got " + Num(light.position) +
           ")";
  }
  if (!(light.range >= 0.0f && light.range <= kMaxItemMagnitude)) {
    return name + ".range must be between 0 and 1e9 (got " + Num(light.range) + ")";
  }
  if (light.kind != kLightCone) return {};
  const float3 f = light.forward;
  if (!Finite(f) || (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f)) {
    return name + ".forward must be finite and of non-zero length for a cone (got " + Num(f) + ")";
  }
  if (!(light.coneAngleDegrees >= 0.0f && light.coneAngleDegrees <= 360.0f)) {
    return name + ".coneAngleDegrees must be between 0 and 360 for a cone (got " +
           Num(light.coneAngleDegrees) + ")";
  }
  return {};
}

double Length(double x, double y, double z) {
  return std::sqrt((x * x) + (y * y) + (z * z));
}

// The determinant of the 3 x 3 matrix whose columns are a, b, c.
double Determinant(const double a[3], const double b[3], const double c[3]) {
  return a[0] * ((b[1] * c[2]) - (b[2] * c[1])) - b[0] * ((a[1] * c[2]) - (a[2] * c[1])) +
         c[0] * ((a[1] * b[2]) - (a[2] * b[1]));
}

std::string Num(float4 v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ", " + Num(v.w) + ")";
}

std::string ValidateBox(const Box& box, size_t n) {
  const std::string name = "boxes[" + std::to_string(n) + "]";
  if (!WithinMagnitude(box.center, kMaxItemMagnitude)) {
    return name + ".center must have every component within +-1e9 (got " + Num(box.center) + ")";
  }
  const float3 h = box.halfSize;
  if (!(WithinMagnitude(h, kMaxItemMagnitude) && h.x >= 0.0f && h.y >= 0.0f && h.z >= 0.0f)) {
    return name + ".halfSize must have every component between 0 and 1e9 (got " + Num(h) + ")";
  }
  if (box.rotationKind == Box::Rotation::Quaternion && !IsRotationQuaternion(box.quaternion)) {
    return name + ".quaternion must be finite and of non-zero length (got " + Num(box.quaternion) +
           ")";
  }
  if (box.rotationKind == Box::Rotation::Matrix && !IsRotationMatrix(box.matrix)) {
    return name +
           ".matrix must have finite first three columns of non-zero length that span space "
           "(got columns " +
           Num(float3{box.matrix.c0.x, box.matrix.c0.y, box.matrix.c0.z}) + ", " +
           Num(float3{box.matrix.c1.x, box.matrix.c1.y, box.matrix.c1.z}) + ", " +
           Num(float3{box.matrix.c2.x, box.matrix.c2.y, box.matrix.c2.z}) + ")";
  }
  return {};
}

// A cone axis scaled by the power of two that brings its length into [1, 2). The direction
// keeps every bit (normalising would round it), an axis of ordinary length is handed on
// unchanged in effect (the job's own normalisation gives the same bits for any power-of-two
// multiple), and no length, however small or large, can underflow or overflow the squares the
// job sums in single precision.
float3 ScaledConeAxis(float3 f) {
  const double length = std::sqrt((double{f.x} * f.x) + (double{f.y} * f.y) + (double{f.z} * f.z));
  int exponent = 0;
  std::frexp(length, &exponent);  // length = m 2^exponent, m in [0.5, 1)
  const int shift = 1 - exponent;
  return {static_cast<float>(std::ldexp(double{f.x}, shift)),
          static_cast<float>(std::ldexp(double{f.y}, shift)),
          static_cast<float>(std::ldexp(double{f.z}, shift))};
}

int64_t CeilDiv(int64_t a, int64_t b) {
  return (a + b - 1) / b;
}

// The mapping in double precision, each value rounded to float once. Assumes the sizes and
// angles have been checked.
GridMapping Derive(const Camera& camera) {
  GridMapping g;
  g.columns = static_cast<int32_t>(GridColumns(camera));
  g.rows = static_cast<int32_t>(GridRows(camera));
  const double width = camera.screenWidth;
  const double height = camera.screenHeight;
  g.gridScale = {static_cast<float>(width / camera.tileWidth),
                 static_cast<float>(height / camera.tileHeight)};
  g.rowStep = static_cast<float>(camera.tileHeight / height);
  const double aspect = width / height;
  if (camera.projection == Projection::Perspective) {
    // The view plane at depth 1 spans -t..t vertically and -t a..t a horizontally.
    const double t = std::tan(static_cast<double>(camera.verticalFovDegrees) * (kPi / 360.0));
    g.viewScaleOffset = {static_cast<float>(0.5 / (t * aspect)), static_cast<float>(0.5 / t), 0.5f,
                         0.5f};
    g.viewBottom = static_cast<float>(-t);
    g.viewTop = static_cast<float>(t);
  } else {
    const double h = camera.viewHeight;
    g.viewScaleOffset = {static_cast<float>(1.0 / (h * aspect)), static_cast<float>(1.0 / h), 0.5f,
                         0.5f};
    g.viewBottom = static_cast<float>(-h / 2.0);
    g.viewTop = static_cast<float>(h / 2.0);
  }
  return g;
}

// The world position that the matrix maps to the view's origin: the solution of A e = -t, with
// A its upper 3 x 3 part and t its translation, by Cramer's rule in double precision. False when
// A is singular.
bool EyeOfMatrix(const float4x4& m, double eye[3]) {
  const double a[3] = {m.c0.x, m.c0.y, m.c0.z};
  const double b[3] = {m.c1.x, m.c1.y, m.c1.z};
  const double c[3] = {m.c2.x, m.c2.y, m.c2.z};
  const double t[3] = {-double{m.c3.x}, -double{m.c3.y}, -double{m.c3.z}};
  const double det = Determinant(a, b, c);
  if (det == 0.0 || !std::isfinite(det)) return false;
  eye[0] = Determinant(t, b, c) / det;
  eye[1] = Determinant(a, t, c) / det;
  eye[2] = Determinant(a, b, t) / det;
  return true;
}

std::string ValidateView(const View& view, size_t n) {
  const std::string name = "camera.views[" + std::to_string(n) + "]";
  if (!view.fromPose) {
    if (!Finite(view.worldToView)) return name + ".worldToView must be finite in every element";
    double eye[3];
    if (!EyeOfMatrix(view.worldToView, eye)) {
      return name + ".worldToView must be invertible (its first three columns span no space)";
    }
    const double bound = kMaxItemMagnitude;
    if (!(std::fabs(eye[0]) <= bound && std::fabs(eye[1]) <= bound && std::fabs(eye[2]) <= bound)) {
      return name + ".worldToView must put the eye within +-1e9 in every component (got (" +
             Num(eye[0]) + ", " + Num(eye[1]) + ", " + Num(eye[2]) + "))";
    }
    return {};
  }
  if (!WithinMagnitude(view.position, kMaxItemMagnitude)) {
    return name + ".position must have every component within +-1e9 (got " + Num(view.position) +
           ")";
  }
  const float4 q = view.orientation;
  if (!Finite(q)) return name + ".orientation must be finite";
  if (q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0) {
    return name + ".orientation must have a non-zero length";
  }
  return {};
}

// The rotation of a quaternion of any non-zero length, as a matrix with the given translation.
float4x4 RigidMatrix(float4 q, float3 translation) {
  double r[3][3];
  QuaternionColumns(q, r);
  auto f = [](double v) { return static_cast<float>(v); };
  float4x4 m;
  m.c0 = {f(r[0][0]), f(r[0][1]), f(r[0][2]), 0};
  m.c1 = {f(r[1][0]), f(r[1][1]), f(r[1][2]), 0};
  m.c2 = {f(r[2][0]), f(r[2][1]), f(r[2][2]), 0};
  m.c3 = {translation.x, translation.y, translation.z, 1};
  return m;
}

float4x4 Identity(float3 translation) {
  return float4x4{
      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {translation.x, translation.y, translation.z, 1}};
}

}  // namespace

void QuaternionColumns(float4 q, double columns[3][3]) {
  const double n = std::sqrt((double{q.x} * q.x) + (double{q.y} * q.y) + (double{q.z} * q.z) +
                             (double{q.w} * q.w));
  const double x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
  const double c[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
                          {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
                          {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) columns[i][j] = c[i][j];
  }
}

bool IsRotationQuaternion(float4 q) {
  return Finite(q) && (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 0.0f);
}

bool IsRotationMatrix(const float4x4& m) {
  const double a[3] = {m.c0.x, m.c0.y, m.c0.z};
  const double b[3] = {m.c1.x, m.c1.y, m.c1.z};
  const double c[3] = {m.c2.x, m.c2.y, m.c2.z};
  const double la = Length(a[0], a[1], a[2]), lb = Length(b[0], b[1], b[2]),
               lc = Length(c[0], c[1], c[2]);
  if (!(std::isfinite(la) && std::isfinite(lb) && std::isfinite(lc))) return false;
  if (la == 0.0 || lb == 0.0 || lc == 0.0) return false;
  // Columns that span space: the volume of the unit-scaled axes is clearly away from zero.
  return std::fabs(Determinant(a, b, c)) > 1e-6 * ((la * lb) * lc);
}

int64_t GridColumns(const Camera& camera) {
  return CeilDiv(camera.screenWidth, camera.tileWidth);
}

int64_t GridRows(const Camera& camera) {
  return CeilDiv(camera.screenHeight, camera.tileHeight);
}

bool IsVerticalFovInRange(float degrees) {
  return degrees > 0.0f && degrees < 180.0f;
}

View View::FromMatrix(const float4x4& worldToView) {
  View v;
  v.worldToView = worldToView;
  return v;
}

View View::FromPose(float3 position, float4 orientation) {
  View v;
  v.fromPose = true;
  v.position = position;
  v.orientation = orientation;
  return v;
}

std::string ValidateCamera(const Camera& c) {
  auto atLeastOne = [](const char* field, int32_t v) -> std::string {
    if (v >= 1) return {};
    return std::string("camera.") + field + " must be at least 1 (got " + std::to_string(v) + ")";
  };
  for (const auto& [field, value] :
       {std::pair{"screenWidth", c.screenWidth}, std::pair{"screenHeight", c.screenHeight},
        std::pair{"tileWidth", c.tileWidth}, std::pair{"tileHeight", c.tileHeight}}) {
    if (std::string e = atLeastOne(field, value); !e.empty()) return e;
  }
  const int64_t columns = GridColumns(c);
  const int64_t rows = GridRows(c);
  if (columns > kMaxGridCells) {
    return "camera.screenWidth / camera.tileWidth gives " + std::to_string(columns) +
           " grid columns; at most " + std::to_string(kMaxGridCells) + " are possible";
  }
  if (rows > kMaxGridCells) {
    return "camera.screenHeight / camera.tileHeight gives " + std::to_string(rows) +
           " grid rows; at most " + std::to_string(kMaxGridCells) + " are possible";
  }

  if (c.projection == Projection::Perspective) {
    const float fov = c.verticalFovDegrees;
    if (!IsVerticalFovInRange(fov)) {
      return "camera.verticalFovDegrees must lie strictly between 0 and 180 (got " + Num(fov) + ")";
    }
    if (!(std::isfinite(c.nearPlane) && c.nearPlane >= kMinPerspectiveNear)) {
      return "camera.nearPlane must be finite and at least 0.001 for a perspective camera (got " +
             Num(c.nearPlane) + ")";
    }
  } else {
    if (!(std::isfinite(c.viewHeight) && c.viewHeight > 0.0f)) {
      return "camera.viewHeight must be finite and greater than 0 (got " + Num(c.viewHeight) + ")";
    }
    if (!std::isfinite(c.nearPlane)) {
      return "camera.nearPlane must be finite (got " + Num(c.nearPlane) + ")";
    }
  }
  if (!(std::isfinite(c.farPlane) && c.farPlane > c.nearPlane)) {
    return "camera.farPlane must be finite and greater than camera.nearPlane (" + Num(c.nearPlane) +
           ") (got " + Num(c.farPlane) + ")";
  }

  // Extreme angles or view heights can make a scale overflow to infinity or vanish to zero in
  // single precision; the grid would then be meaningless.
  const GridMapping g = Derive(c);
  const float derived[] = {g.viewScaleOffset.x, g.viewScaleOffset.y, g.viewBottom, g.viewTop};
  for (float v : derived) {
    if (!std::isfinite(v) || v == 0.0f) {
      return c.projection == Projection::Perspective
                 ? "camera.verticalFovDegrees gives a view scale that single precision cannot "
                   "hold (got " +
                       Num(c.verticalFovDegrees) + ")"
                 : "camera.viewHeight gives a view scale that single precision cannot hold "
                   "(got " +
                       Num(c.viewHeight) + ")";
    }
  }

  if (c.views.empty() || c.views.size() > 2) {
    return "camera.views must hold one or two views (got " + std::to_string(c.views.size()) + ")";
  }
  for (size_t n = 0; n < c.views.size(); ++n) {
    if (std::string e = ValidateView(c.views[n], n); !e.empty()) return e;
  }
  return {};
}

std::string ValidateScene(const Scene& scene) {
  if (std::string e = ValidateCamera(scene.camera); !e.empty()) return e;
  const int64_t items =
      static_cast<int64_t>(scene.lights.size()) + static_cast<int64_t>(scene.boxes.size());
  const int64_t spans =
      static_cast<int64_t>(scene.camera.views.size()) * items * (GridRows(scene.camera) + 1);
  if (spans >= (int64_t{1} << 31)) {
    return "the scene needs " + std::to_string(spans) +
           " spans (views x (lights + boxes) x (rows + 1)); it must stay below 2^31";
  }
  for (size_t n = 0; n < scene.lights.size(); ++n) {
    if (std::string e = ValidateLight(scene.lights[n], n); !e.empty()) return e;
  }
  for (size_t n = 0; n < scene.boxes.size(); ++n) {
    if (std::string e = ValidateBox(scene.boxes[n], n); !e.empty()) return e;
  }
  return {};
}

GridMapping DeriveGridMapping(const Camera& camera) {
  if (std::string e = ValidateCamera(camera); !e.empty()) throw std::invalid_argument(e);
  return Derive(camera);
}

float4x4 WorldToViewFromPose(float3 p, float4 orientation) {
  // The camera's local-to-world transform is T(p) R; its inverse is R^T T(-p): the rows of R
  // become the columns of the result, and the translation is -(R^T p).
  const float4x4 r = RigidMatrix(orientation, {0, 0, 0});
  auto dot = [&p](const float4& axis) {
    return -((double{axis.x} * p.x) + (double{axis.y} * p.y) + (double{axis.z} * p.z));
  };
  float4x4 m;
  m.c0 = {r.c0.x, r.c1.x, r.c2.x, 0};
  m.c1 = {r.c0.y, r.c1.y, r.c2.y, 0};
  m.c2 = {r.c0.z, r.c1.z, r.c2.z, 0};
  m.c3 = {static_cast<float>(dot(r.c0)), static_cast<float>(dot(r.c1)),
          static_cast<float>(dot(r.c2)), 1};
  return m;
}

void SceneJob::Bind() {
  job.lights = DescribeArray(lights.data(), static_cast<int32_t>(lights.size()));
  job.boxes = DescribeArray(boxes.data(), static_cast<int32_t>(boxes.size()));
  job.spans = DescribeArray(spans.data(), static_cast<int32_t>(spans.size()));
}

ValidScene::ValidScene(Scene scene) : scene_(std::move(scene)) {
  if (std::string e = ValidateScene(scene_); !e.empty()) throw std::invalid_argument(e);
}

SceneJob BuildSceneJob(const Scene& scene) {
  if (std::string e = ValidateScene(scene); !e.empty()) throw std::invalid_argument(e);
  return BuildValidSceneJob(scene);
}

SceneJob BuildSceneJob(const ValidScene& scene) {
  return BuildValidSceneJob(scene.scene());
}

SceneJob BuildValidSceneJob(const Scene& scene) {
  SceneJob out;
  out.viewCount = static_cast<int32_t>(scene.camera.views.size());
  out.job = SceneJobRecord(scene);
  out.lights.resize(scene.lights.size());
  for (size_t n = 0; n < scene.lights.size(); ++n) out.lights[n] = LightRecordOf(scene.lights[n]);
  out.boxes.resize(scene.boxes.size());
  for (size_t n = 0; n < scene.boxes.size(); ++n) out.boxes[n] = BoxRecordOf(scene.boxes[n]);
  out.spans.assign(static_cast<size_t>(out.viewCount) * static_cast<size_t>(out.job.itemsPerView) *
                       static_cast<size_t>(out.job.spansPerItem),
                   kEmptySpan);
  out.Bind();
  return out;
}

FootprintJob SceneJobRecord(const Scene& scene) {
  const Camera& camera = scene.camera;
  const GridMapping g = Derive(camera);
  const int32_t viewCount = static_cast<int32_t>(camera.views.size());
  FootprintJob job{};
  for (int v = 0; v < 2; ++v) {
    // A one-view job never reads the second slot; it repeats the first to be safe all the same.
    const View& view = camera.views[static_cast<size_t>(v < viewCount ? v : 0)];
    job.worldToView[v] =
        view.fromPose ? WorldToViewFromPose(view.position, view.orientation) : view.worldToView;
    job.viewScaleOffset[v] = g.viewScaleOffset;
    job.viewBottom[v] = g.viewBottom;
    job.viewTop[v] = g.viewTop;
  }
  job.gridScale = g.gridScale;
  job.rowStep = g.rowStep;
  job.gridSize = {g.columns, g.rows};
  job.nearPlane = camera.nearPlane;
  job.farPlane = camera.farPlane;
  job.orthographic = camera.projection == Projection::Orthographic ? 1 : 0;
  job.itemsPerView = static_cast<int32_t>(scene.lights.size() + scene.boxes.size());
  job.spansPerItem = g.rows + 1;
  bool anyRotation = false;
  for (const Box& box : scene.boxes) {
    anyRotation = anyRotation || box.rotationKind != Box::Rotation::None;
  }
  job.boxRotationFromMatrix = anyRotation ? 1 : 0;
  return job;
}

// A cone's axis is handed on at a length in [1, 2).
LightRecord LightRecordOf(const Light& in) {
  LightRecord light{};
  light.kind = in.kind;
  light.position = in.position;
  light.forward = in.kind == kLightCone ? ScaledConeAxis(in.forward) : in.forward;
  light.range = in.range;
  light.coneAngle = in.coneAngleDegrees;
  return light;
}

// localToWorld carries the box's rotation (the identity for none) with the centre as
// translation; a matrix is handed on as given, the job taking only its rotation.
BoxRecord BoxRecordOf(const Box& in) {
  BoxRecord box{};
  box.center = in.center;
  box.extents = in.halfSize;
  switch (in.rotationKind) {
    case Box::Rotation::None:
      box.localToWorld = Identity(in.center);
      break;
    case Box::Rotation::Quaternion:
      box.localToWorld = RigidMatrix(in.quaternion, in.center);
      break;
    case Box::Rotation::Matrix:
      box.localToWorld = in.matrix;
      break;
  }
  return box;
}

}  // namespace footprint::runtime
