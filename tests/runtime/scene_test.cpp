// From a camera, lights and boxes to the job record: the grid is the screen's tiles, the scene
// checks name the bad field, and the record carries what the job needs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::runtime {
namespace {

// Constants for the out-of-range fields below. A NaN fails every ordered comparison, so a range
// check has to be written so that failing it means refusal.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float4x4 Identity() {
  return float4x4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
}

// Fields for both projections are filled in, so a test can switch projection alone: the field of
// view sizes the perspective view, viewHeight the orthographic one. 1920 x 1080 in tiles of 8
// divides evenly into 240 x 135.
Camera ScreenCamera(Projection projection) {
  Camera camera;
  camera.projection = projection;
  camera.verticalFovDegrees = 60.0f;
  camera.viewHeight = 12.0f;
  camera.nearPlane = 0.5f;
  camera.farPlane = 200.0f;
  camera.screenWidth = 1920;
  camera.screenHeight = 1080;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
  camera.views = {View::FromMatrix(Identity())};
  return camera;
}

TEST(GridMapping, FullHdInEightPixelTiles) {
  const GridMapping g = DeriveGridMapping(ScreenCamera(Projection::Perspective));
  EXPECT_EQ(g.columns, 240);
  EXPECT_EQ(g.rows, 135);
  EXPECT_EQ(g.gridScale.x, 240.0f);
  EXPECT_EQ(g.gridScale.y, 135.0f);
  // One row's share of the screen height, worked out in double and rounded once, which is why
  // exact equality can be asked for.
  EXPECT_EQ(g.rowStep, static_cast<float>(8.0 / 1080.0));
  // Half the 60 degree field of view gives the half height of the view plane at distance 1.
  const double t = std::tan(30.0 * 3.14159265358979323846 / 180.0);
  // View-plane x runs from -t * aspect to t * aspect. This scale takes it to -0.5 to 0.5, the
  // offset of 0.5 moves it to 0 to 1, and gridScale stretches that to 0 to 240 columns.
  EXPECT_EQ(g.viewScaleOffset.x, static_cast<float>(0.5 / (t * (1920.0 / 1080.0))));
  EXPECT_EQ(g.viewScaleOffset.y, static_cast<float>(0.5 / t));
  EXPECT_EQ(g.viewScaleOffset.z, 0.5f);
  EXPECT_EQ(g.viewScaleOffset.w, 0.5f);
  EXPECT_EQ(g.viewBottom, static_cast<float>(-t));
  EXPECT_EQ(g.viewTop, static_cast<float>(t));

  const GridMapping o = DeriveGridMapping(ScreenCamera(Projection::Orthographic));
  // The orthographic view is 12 high and 12 * 16 / 9 wide, so the scale is one over the full size.
  // At the top edge, 6 / 12 + 0.5 = 1.
  EXPECT_EQ(o.viewScaleOffset.x, static_cast<float>(1.0 / (12.0 * (1920.0 / 1080.0))));
  EXPECT_EQ(o.viewScaleOffset.y, static_cast<float>(1.0 / 12.0));
  EXPECT_EQ(o.viewBottom, -6.0f);
  EXPECT_EQ(o.viewTop, 6.0f);
}

TEST(GridMapping, PartialTilesRoundTheGridUp) {
  Camera camera = ScreenCamera(Projection::Perspective);
  camera.screenWidth = 1000;
  camera.screenHeight = 500;
  camera.tileWidth = 64;
  camera.tileHeight = 64;
  const GridMapping g = DeriveGridMapping(camera);
  // 1000 / 64 = 15.625 and 500 / 64 = 7.8125, so the last column and the top row are partly off
  // the screen but still need cells.
  EXPECT_EQ(g.columns, 16);
  EXPECT_EQ(g.rows, 8);
  // The scale keeps the fraction. With the rounded counts 16 and 8 here, tiles would no longer be
  // 64 pixels wide and high.
  EXPECT_EQ(g.gridScale.x, 15.625f);
  EXPECT_EQ(g.gridScale.y, 7.8125f);
  // 64 / 500 of the screen height, so the eighth row line lies at 1.024, beyond the top edge.
  EXPECT_EQ(g.rowStep, 0.128f);
}

// The view-plane point of a pixel's centre, worked out from the camera alone: pixel x from the
// left edge, y from the TOP edge as screens count them.
float2 PixelCentre(const Camera& camera, int px, int py) {
  // The added half moves from the pixel's corner to its centre, clear of the tile edges.
  const double u = (px + 0.5) / camera.screenWidth;
  // Screen rows count downwards and the view plane's y points up, so the fraction is flipped: py =
  // 0 gives a v just below 1.
  const double v = 1.0 - (py + 0.5) / camera.screenHeight;
  const double aspect = static_cast<double>(camera.screenWidth) / camera.screenHeight;
  // Dividing by 360 rather than 180 halves the angle while turning degrees into radians.
  const double halfHeight =
      camera.projection == Projection::Perspective
          ? std::tan(camera.verticalFovDegrees * 3.14159265358979323846 / 360.0)
          : camera.viewHeight / 2.0;
  // 2u - 1 takes the fraction from 0..1 to -1..1, which the half extents then scale to the view
  // plane.
  return {static_cast<float>((2.0 * u - 1.0) * halfHeight * aspect),
          static_cast<float>((2.0 * v - 1.0) * halfHeight)};
}

// The grid cell of a view-plane point, as the record defines the mapping: g = gridScale
// ((p scale) + offset) on each axis, and the cell is its floor.
int2 CellOf(const FootprintJob& job, float2 p) {
  // The view is chosen by the record's own viewIndex, so the caller must set it before calling.
  const float4 so = job.viewScaleOffset[job.viewIndex];
  const float gx = job.gridScale.x * ((p.x * so.x) + so.z);
  const float gy = job.gridScale.y * ((p.y * so.y) + so.w);
  // floor sends a point just left of or below the grid to cell -1. A plain cast truncates towards
  // zero and would count it as cell 0.
  return {static_cast<int32_t>(std::floor(gx)), static_cast<int32_t>(std::floor(gy))};
}

class TileBoundaries : public ::testing::TestWithParam<Projection> {};

// Pixels on either side of tile edges land in their own tile, rows counted from the bottom.
TEST_P(TileBoundaries, PixelsLandInTheirTiles) {
  const Camera camera = ScreenCamera(GetParam());
  Scene scene;
  scene.camera = camera;
  // A single default light, a sphere, gives the record an item to describe; the mapping under test
  // does not depend on it.
  scene.lights.resize(1);
  SceneJob built = BuildSceneJob(scene);
  FootprintJob& job = built.job;
  // CellOf reads this index, and the camera has a single view. job is a reference, so the write
  // goes to the record inside built.
  job.viewIndex = 0;

  // The first and last pixels, and pairs astride a column edge: 7 and 8 fall in columns 0 and 1,
  // 959 and 960 in columns 119 and 120.
  const int xs[] = {0, 7, 8, 15, 16, 959, 960, 1911, 1912, 1919};
  // With 135 rows the middle of the screen is inside a row: 539 and 540 both give row 67. The edge
  // pairs are 7 and 8 (rows 134 and 133) and 1071 and 1072 (rows 1 and 0).
  const int ys[] = {0, 7, 8, 539, 540, 1071, 1072, 1079};
  for (int px : xs) {
    for (int py : ys) {
      const int2 cell = CellOf(job, PixelCentre(camera, px, py));
      ASSERT_EQ(cell.x, px / 8) << px << ", " << py;
      ASSERT_EQ(cell.y, (1079 - py) / 8) << px << ", " << py;
    }
  }

  // Row line k, at y = ((k rowStep) (top - bottom)) + bottom, lies k tiles above the bottom edge,
  // and so maps to grid row coordinate k; the test allows for single-precision rounding only (a
  // millionth of the grid's height).
  const float extent = job.viewTop[0] - job.viewBottom[0];
  // The bottom edge, the first line above it, one line near the middle, the last line inside the
  // grid, and the top edge itself: for k = 135, 135 * 8 / 1080 = 1, so y is viewTop.
  for (int k : {0, 1, 67, 134, 135}) {
    const float y = ((static_cast<float>(k) * job.rowStep) * extent) + job.viewBottom[0];
    const float gy = job.gridScale.y * ((y * job.viewScaleOffset[0].y) + job.viewScaleOffset[0].w);
    EXPECT_NEAR(gy, static_cast<float>(k), 135e-6) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Projections, TileBoundaries,
                         ::testing::Values(Projection::Perspective, Projection::Orthographic));

TEST(Views, PoseLooksAlongLocalMinusZ) {
  // Turned a quarter turn about +y, the camera's -z points along world -x.
  const float s = static_cast<float>(std::sqrt(0.5));
  const float4x4 m = WorldToViewFromPose({10, 2, 3}, {0, s, 0, s});
  // A point 5 units along world -x and 1 unit up from the camera at (10, 2, 3).
  const float world[3] = {10 - 5, 2 + 1, 3};
  // Column-major product with a point whose w is 1, so the translation column is added once.
  const float v[3] = {
      m.c0.x * world[0] + m.c1.x * world[1] + m.c2.x * world[2] + m.c3.x,
      m.c0.y * world[0] + m.c1.y * world[1] + m.c2.y * world[2] + m.c3.y,
      m.c0.z * world[0] + m.c1.z * world[1] + m.c2.z * world[2] + m.c3.z,
  };
  // The point is straight ahead, so x is 0. One unit up gives y = 1, and five units ahead gives z
  // = -5.
  EXPECT_NEAR(v[0], 0.0f, 1e-5);
  EXPECT_NEAR(v[1], 1.0f, 1e-5);
  EXPECT_NEAR(v[2], -5.0f, 1e-5);

  // An identity orientation only moves the world by -position.
  const float4x4 plain = WorldToViewFromPose({1, 2, 3}, {0, 0, 0, 2});
  // The orientation has length 2. Ones on the diagonal and an unscaled -position show that it is
  // normalised first.
  EXPECT_EQ(plain.c3.x, -1.0f);
  EXPECT_EQ(plain.c3.y, -2.0f);
  EXPECT_EQ(plain.c3.z, -3.0f);
  EXPECT_EQ(plain.c0.x, 1.0f);
  EXPECT_EQ(plain.c1.y, 1.0f);
  EXPECT_EQ(plain.c2.z, 1.0f);
}

TEST(BuildSceneJob, LightsComeFirstAndRotationsReachTheBoxes) {
  Scene scene;
  scene.camera = ScreenCamera(Projection::Perspective);
  // The second view sits at z = 5, so that its translation of -5 tells it from the identity view
  // when worldToView[1] is read below.
  scene.camera.views.push_back(View::FromPose({0, 0, 5}, {0, 0, 0, 1}));
  Light cone;
  cone.kind = kLightCone;
  cone.position = {1, 2, -3};
  cone.forward = {0, 1, 0};
  cone.range = 4;
  cone.coneAngleDegrees = 40;
  // A cone and a default light, which has to arrive as a sphere, in the order given.
  scene.lights = {cone, Light{}};
  Box plain;
  plain.center = {5, 6, -7};
  plain.halfSize = {1, 2, 3};
  scene.boxes = {plain};

  SceneJob unrotated = BuildSceneJob(scene);
  EXPECT_EQ(unrotated.viewCount, 2);
  // Items are counted per view: two lights and one box. Each block holds the 135 rows plus one
  // more element, 136, and two views of three items take 2 * 3 * 136 = 816 spans.
  EXPECT_EQ(unrotated.job.itemsPerView, 3);
  EXPECT_EQ(unrotated.job.lights.length, 2);
  EXPECT_EQ(unrotated.job.boxes.length, 1);
  EXPECT_EQ(unrotated.job.spansPerItem, 136);
  EXPECT_EQ(unrotated.job.spans.length, 2 * 3 * 136);
  // No box has a rotation yet, so the record does not ask the job to read rotations from the
  // matrices.
  EXPECT_EQ(unrotated.job.boxRotationFromMatrix, 0);
  EXPECT_EQ(unrotated.job.orthographic, 0);
  EXPECT_EQ(unrotated.job.nearPlane, 0.5f);
  EXPECT_EQ(unrotated.job.farPlane, 200.0f);
  EXPECT_EQ(unrotated.job.worldToView[1].c3.z, -5.0f);
  EXPECT_EQ(unrotated.lights[0].kind, kLightCone);
  EXPECT_EQ(unrotated.lights[0].position.y, 2.0f);
  EXPECT_EQ(unrotated.lights[0].forward.y, 1.0f);
  EXPECT_EQ(unrotated.lights[0].range, 4.0f);
  EXPECT_EQ(unrotated.lights[0].coneAngle, 40.0f);
  EXPECT_EQ(unrotated.lights[1].kind, kLightSphere);
  EXPECT_EQ(unrotated.boxes[0].center.z, -7.0f);
  EXPECT_EQ(unrotated.boxes[0].extents.y, 2.0f);
  // An empty message means acceptance, so what BuildSceneJob produces also passes the check made
  // on raw records.
  EXPECT_EQ(ValidateJob(unrotated.job, unrotated.viewCount), "");

  Box turned;
  turned.rotationKind = Box::Rotation::Quaternion;
  turned.quaternion = {0, 0, 3, 0};  // a half turn about z, at any length
  Box given;
  given.rotationKind = Box::Rotation::Matrix;
  // A quarter turn about z with every axis scaled by 2, and a translation. It is compared byte for
  // byte further down, so neither the scale nor the translation may be removed on the way.
  given.matrix = float4x4{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {1, 1, 1, 1}};
  scene.boxes = {plain, turned, given};
  SceneJob rotated = BuildSceneJob(scene);
  // The flag covers the whole record, so one rotated box switches it on for all three. The
  // unrotated box must then carry a matrix that gives the identity rotation, which the next check
  // confirms through w = 1.
  EXPECT_EQ(rotated.job.boxRotationFromMatrix, 1);
  EXPECT_EQ(RotationOfMatrix(rotated.boxes[0].localToWorld).w, 1.0f);
  const float4 half = RotationOfMatrix(rotated.boxes[1].localToWorld);
  // Length 3 is gone after the trip through a matrix, and of the two signs a half turn can have, z
  // comes back positive.
  EXPECT_EQ(half.z, 1.0f);
  EXPECT_EQ(half.w, 0.0f);
  EXPECT_EQ(std::memcmp(&rotated.boxes[2].localToWorld, &given.matrix, sizeof given.matrix), 0);
}

// A scene that passes, and changes that each break one rule.
Scene GoodScene() {
  Scene scene;
  scene.camera = ScreenCamera(Projection::Perspective);
  // Two lights and one box, so that a change can address lights[0], lights[1] and boxes[0], and
  // the message must carry the right index.
  scene.lights.resize(2);
  scene.boxes.resize(1);
  return scene;
}

// One way to spoil a good scene, with the complete message expected. The text is compared whole,
// so a reworded message or a number printed with other digits fails the case.
struct SceneRefusal {
  const char* name;
  std::function<void(Scene&)> change;
  const char* message;

  friend void PrintTo(const SceneRefusal& refusal, std::ostream* out) { *out << refusal.name; }
};

// The table is a function-local static, built at the first call, so it does not depend on the
// order in which other statics are initialised.
const std::vector<SceneRefusal>& SceneRefusals() {
  static const std::vector<SceneRefusal> table = {
      {"ZeroWidth", [](Scene& s) { s.camera.screenWidth = 0; },
       "camera.screenWidth must be at least 1 (got 0)"},
      {"NegativeHeight", [](Scene& s) { s.camera.screenHeight = -4; },
       "camera.screenHeight must be at least 1 (got -4)"},
      {"ZeroTileWidth", [](Scene& s) { s.camera.tileWidth = 0; },
       "camera.tileWidth must be at least 1 (got 0)"},
      {"NegativeTileHeight", [](Scene& s) { s.camera.tileHeight = -1; },
       "camera.tileHeight must be at least 1 (got -1)"},
      {"TooManyColumns",
       [](Scene& s) {
         // 32768 / 1 is one column over the limit of 32767. The height is left alone, so the row
         // count is still 135.
         s.camera.screenWidth = 32768;
         s.camera.tileWidth = 1;
       },
       "camera.screenWidth / camera.tileWidth gives 32768 grid columns; at most 32767 are "
       "possible"},
      {"TooManyRows",
       [](Scene& s) {
         // 65535 / 2 = 32767.5 rounds up to 32768 rows. A check using truncating division would
         // see 32767 and let this pass.
         s.camera.screenHeight = 65535;
         s.camera.tileHeight = 2;
       },
       "camera.screenHeight / camera.tileHeight gives 32768 grid rows; at most 32767 are "
       "possible"},
      {"ZeroFov", [](Scene& s) { s.camera.verticalFovDegrees = 0; },
       "camera.verticalFovDegrees must lie strictly between 0 and 180 (got 0)"},
      {"StraightFov", [](Scene& s) { s.camera.verticalFovDegrees = 180; },
       "camera.verticalFovDegrees must lie strictly between 0 and 180 (got 180)"},
      {"NaNFov", [](Scene& s) { s.camera.verticalFovDegrees = kNaN; },
       "camera.verticalFovDegrees must lie strictly between 0 and 180 (got nan)"},
      {"VanishingFov", [](Scene& s) { s.camera.verticalFovDegrees = 1e-43f; },
       "camera.verticalFovDegrees gives a view scale that single precision cannot hold (got "
       "9.9492191e-44)"},
      {"ZeroNear", [](Scene& s) { s.camera.nearPlane = 0; },
       "camera.nearPlane must be finite and at least 0.001 for a perspective camera (got 0)"},
      {"InfiniteNear", [](Scene& s) { s.camera.nearPlane = kInf; },
       "camera.nearPlane must be finite and at least 0.001 for a perspective camera (got inf)"},
      {"FarAtNear", [](Scene& s) { s.camera.farPlane = 0.5f; },
       "camera.farPlane must be finite and greater than camera.nearPlane (0.5) (got 0.5)"},
      {"InfiniteFar", [](Scene& s) { s.camera.farPlane = kInf; },
       "camera.farPlane must be finite and greater than camera.nearPlane (0.5) (got inf)"},
      {"NaNFar", [](Scene& s) { s.camera.farPlane = kNaN; },
       "camera.farPlane must be finite and greater than camera.nearPlane (0.5) (got nan)"},
      {"OrthographicZeroHeight",
       [](Scene& s) {
         // The projection must change too, because viewHeight sizes the orthographic view alone.
         s.camera.projection = Projection::Orthographic;
         s.camera.viewHeight = 0;
       },
       "camera.viewHeight must be finite and greater than 0 (got 0)"},
      {"OrthographicInfiniteHeight",
       [](Scene& s) {
         s.camera.projection = Projection::Orthographic;
         s.camera.viewHeight = kInf;
       },
       "camera.viewHeight must be finite and greater than 0 (got inf)"},
      {"OrthographicNaNNear",
       [](Scene& s) {
         // An orthographic near plane has no lower bound, hence a message that asks for finiteness
         // and nothing more.
         s.camera.projection = Projection::Orthographic;
         s.camera.nearPlane = kNaN;
       },
       "camera.nearPlane must be finite (got nan)"},
      {"NoViews", [](Scene& s) { s.camera.views.clear(); },
       "camera.views must hold one or two views (got 0)"},
      {"ThreeViews", [](Scene& s) { s.camera.views.resize(3, s.camera.views[0]); },
       "camera.views must hold one or two views (got 3)"},
      {"NaNMatrix",
       [](Scene& s) {
         // The bad matrix goes in as a second view after a good first one, so the check has to
         // reach index 1 and name it.
         float4x4 m = Identity();
         m.c2.x = kNaN;
         s.camera.views.push_back(View::FromMatrix(m));
       },
       "camera.views[1].worldToView must be finite in every element"},
      {"InfinitePosition",
       [](Scene& s) {
         s.camera.views[0] = View::FromPose({0, kInf, 0}, {0, 0, 0, 1});
       },
       "camera.views[0].position must have every component within +-1e9 (got (0, inf, 0))"},
      {"PositionBeyondDomain",
       [](Scene& s) {
         s.camera.views[0] = View::FromPose({0, 0, -2e9f}, {0, 0, 0, 1});
       },
       "camera.views[0].position must have every component within +-1e9 (got (0, 0, -2e+09))"},
      {"MatrixEyeBeyondDomain",
       [](Scene& s) {
         float4x4 m = Identity();
         m.c3 = {0, 3e9f, 0, 1};  // the eye at (0, -3e9, 0)
         s.camera.views.push_back(View::FromMatrix(m));
       },
       "camera.views[1].worldToView must put the eye within +-1e9 in every component (got (0, "
       "-3e+09, 0))"},
      {"SingularMatrix",
       [](Scene& s) {
         float4x4 m = Identity();
         // With a zero column the three axes lie in a plane and the matrix has no inverse, so no
         // eye position can be worked out.
         m.c1 = {0, 0, 0, 0};
         s.camera.views.push_back(View::FromMatrix(m));
       },
       "camera.views[1].worldToView must be invertible (its first three columns span no space)"},
      {"NaNOrientation",
       [](Scene& s) {
         s.camera.views[0] = View::FromPose({0, 0, 0}, {0, kNaN, 0, 1});
       },
       "camera.views[0].orientation must be finite"},
      {"ZeroOrientation",
       [](Scene& s) {
         // Normalising would divide by zero. Other lengths are accepted, as the pose of length 2
         // above shows.
         s.camera.views[0] = View::FromPose({0, 0, 0}, {0, 0, 0, 0});
       },
       "camera.views[0].orientation must have a non-zero length"},
      {"TooManySpans",
       [](Scene& s) {
         // Each limit is met by itself: 32767 rows is the largest grid allowed. Together, 2 views
         // x (32767 lights + 1 box) x (32767 + 1) is exactly 2^31, one more than a signed 32-bit
         // length can hold, so the product has to be formed in a wider type.
         s.camera.views.resize(2, s.camera.views[0]);
         s.camera.screenHeight = 32767;
         s.camera.tileHeight = 1;
         s.lights.resize(32767);
       },
       "the scene needs 2147483648 spans (views x (lights + boxes) x (rows + 1)); it must stay "
       "below 2^31"},
      {"NonFiniteLightPosition",
       [](Scene& s) {
         // All three components are bad at once, and the message prints the whole vector rather
         // than the first offender.
         s.lights[0].position = {kNaN, kInf, -kInf};
       },
       "lights[0].position must have every component within +-1e9 (got (nan, inf, -inf))"},
      {"LightBeyondDomain",
       [](Scene& s) {
         s.lights[1].position = {0, -2e9f, 0};
       },
       "lights[1].position must have every component within +-1e9 (got (0, -2e+09, 0))"},
      {"NaNRange", [](Scene& s) { s.lights[1].range = kNaN; },
       "lights[1].range must be between 0 and 1e9 (got nan)"},
      {"NegativeRange", [](Scene& s) { s.lights[0].range = -1; },
       "lights[0].range must be between 0 and 1e9 (got -1)"},
      {"RangeBeyondDomain", [](Scene& s) { s.lights[0].range = 1e11f; },
       "lights[0].range must be between 0 and 1e9 (got 9.9999998e+10)"},
      {"ZeroConeAxis",
       [](Scene& s) {
         // A default light is a sphere, whose axis is not checked, so each cone case sets the kind
         // before it spoils a cone field.
         s.lights[1].kind = kLightCone;
         s.lights[1].forward = {0, 0, 0};
       },
       "lights[1].forward must be finite and of non-zero length for a cone (got (0, 0, 0))"},
      {"InfiniteConeAxis",
       [](Scene& s) {
         s.lights[0].kind = kLightCone;
         s.lights[0].forward = {1, kInf, 0};
       },
       "lights[0].forward must be finite and of non-zero length for a cone (got (1, inf, 0))"},
      {"ConeAngleBeyondTurn",
       [](Scene& s) {
         s.lights[0].kind = kLightCone;
         s.lights[0].coneAngleDegrees = 400;
       },
       "lights[0].coneAngleDegrees must be between 0 and 360 for a cone (got 400)"},
      {"NegativeConeAngle",
       [](Scene& s) {
         s.lights[0].kind = kLightCone;
         s.lights[0].coneAngleDegrees = -30;
       },
       "lights[0].coneAngleDegrees must be between 0 and 360 for a cone (got -30)"},
      {"BoxBeyondDomain",
       [](Scene& s) {
         s.boxes[0].center = {3e9f, 0, 0};
       },
       "boxes[0].center must have every component within +-1e9 (got (3e+09, 0, 0))"},
      {"NearBelowDomain", [](Scene& s) { s.camera.nearPlane = 1e-20f; },
       "camera.nearPlane must be finite and at least 0.001 for a perspective camera (got "
       "9.99999968e-21)"},
      {"ZeroQuaternion",
       [](Scene& s) {
         // rotationKind says which rotation field the box uses, so it is set together with the bad
         // value.
         s.boxes[0].rotationKind = Box::Rotation::Quaternion;
         s.boxes[0].quaternion = {0, 0, 0, 0};
       },
       "boxes[0].quaternion must be finite and of non-zero length (got (0, 0, 0, 0))"},
      {"NaNQuaternion",
       [](Scene& s) {
         s.boxes[0].rotationKind = Box::Rotation::Quaternion;
         s.boxes[0].quaternion = {0, kNaN, 0, 1};
       },
       "boxes[0].quaternion must be finite and of non-zero length (got (0, nan, 0, 1))"},
      {"MatrixWithZeroAxis",
       [](Scene& s) {
         s.boxes[0].rotationKind = Box::Rotation::Matrix;
         s.boxes[0].matrix = Identity();
         s.boxes[0].matrix.c2 = {0, 0, 0, 0};
       },
       "boxes[0].matrix must have finite first three columns of non-zero length that span space "
       "(got columns (1, 0, 0), (0, 1, 0), (0, 0, 0))"},
      {"MatrixWithInfiniteAxis",
       [](Scene& s) {
         s.boxes[0].rotationKind = Box::Rotation::Matrix;
         s.boxes[0].matrix = Identity();
         s.boxes[0].matrix.c0.y = kInf;
       },
       "boxes[0].matrix must have finite first three columns of non-zero length that span space "
       "(got columns (1, inf, 0), (0, 1, 0), (0, 0, 1))"},
      {"MatrixWithParallelAxes",
       [](Scene& s) {
         // Both columns are finite and non-zero, yet (2, 0, 0) is parallel to (1, 0, 0), so a
         // check of lengths alone would miss it.
         s.boxes[0].rotationKind = Box::Rotation::Matrix;
         s.boxes[0].matrix = Identity();
         s.boxes[0].matrix.c1 = {2, 0, 0, 0};
       },
       "boxes[0].matrix must have finite first three columns of non-zero length that span space "
       "(got columns (1, 0, 0), (2, 0, 0), (0, 0, 1))"},
      {"BadHalfSize",
       [](Scene& s) {
         // Infinity and -1 are out of range, while the 0 between them is allowed: a flat box is
         // valid.
         s.boxes[0].halfSize = {kInf, 0, -1};
       },
       "boxes[0].halfSize must have every component between 0 and 1e9 (got (inf, 0, -1))"},
  };
  return table;
}

class SceneRefused : public ::testing::TestWithParam<SceneRefusal> {};

// Every entry point has to refuse the scene with the same text: ValidateScene returns it,
// ValidScene throws it, and RunScene reports it.
TEST_P(SceneRefused, NamesTheFieldAndRunsNothing) {
  Scene scene = GoodScene();
  // The change works on a scene made afresh for this case, so cases cannot affect each other.
  GetParam().change(scene);
  EXPECT_EQ(ValidateScene(scene), GetParam().message);
  EXPECT_THROW(BuildSceneJob(scene), std::invalid_argument);
  try {
    const ValidScene valid(scene);
    // Reached when the constructor did not throw. The failure is non-fatal, so the run below is
    // still checked.
    ADD_FAILURE() << "a refused scene was taken for a valid one";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }

  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  const SceneResult result = runtime.RunScene(scene);
  // RunScene does not throw for a bad scene; the refusal arrives as a status. With no spans, even
  // the first block is out of range.
  EXPECT_EQ(result.report.status, RunStatus::Refused);
  EXPECT_EQ(result.report.message, GetParam().message);
  EXPECT_TRUE(result.spans.empty());
  EXPECT_THROW(result.Block(0, 0), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneRefused, ::testing::ValuesIn(SceneRefusals()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SceneAccepted, UncheckedFieldsPassThroughAndOrthographicNearMayBeNegative) {
  Scene scene = GoodScene();
  scene.camera.projection = Projection::Orthographic;
  // For a perspective camera this would be refused, since the near plane must then be at least
  // 0.001.
  scene.camera.nearPlane = -10;
  // A light of a kind the job skips, and the cone fields of a sphere, are never read.
  scene.lights[0].kind = 1;
  scene.lights[0].position = {kNaN, kInf, -kInf};
  scene.lights[1].forward = {0, 0, 0};
  scene.lights[1].coneAngleDegrees = kNaN;
  // Both ends of the range, 1e9 and 0, are included.
  scene.boxes[0].halfSize = {1e9f, 0, 0};
  // A scaled and sheared matrix still has a rotation.
  scene.boxes[0].rotationKind = Box::Rotation::Matrix;
  // The columns have lengths far apart and the second leans towards the first, but the
  // determinant, 3 * 0.25 * 0.001 = 0.00075, is not zero, so they span space.
  scene.boxes[0].matrix = {{3, 0, 0, 0}, {0.5f, 0.25f, 0, 0}, {0, 0, 1e-3f, 0}, {7, 8, 9, 1}};
  EXPECT_EQ(ValidateScene(scene), "");
  const SceneJob built = BuildSceneJob(scene);
  // isnan is needed because a NaN does not equal itself. The skipped light's position reaches the
  // record as given.
  EXPECT_TRUE(std::isnan(built.lights[0].position.x));
  // A sphere's zero axis is handed over as it is, without being brought to a length between 1 and
  // 2.
  EXPECT_EQ(built.lights[1].forward.z, 0.0f);
  EXPECT_EQ(built.boxes[0].extents.x, 1e9f);
}

// The job normalises the axis in single precision, whose squares overflow beyond about 1e19
// and underflow below about 1e-19; the runtime hands it the same direction at a length in
// [1, 2), scaled by a power of two, so that the direction loses no bit and the job's squares
// stay in range whatever length the scene gave. A unit axis passes unchanged.
TEST(SceneAccepted, ConeAxesKeepTheirDirectionAtALengthOfOneToTwo) {
  struct Case {
    float3 forward, handed;
  };
  // (3, 0, -4) has length 5 and is divided by 4, giving (0.75, 0, -1) of length 1.25. The long
  // axis is divided by 2^99 and the short one multiplied by 2^100, which gives 1.5777 and 1.2677.
  const Case cases[] = {
      {{0, 1, 0}, {0, 1, 0}},
      {{3, 0, -4}, {0.75f, 0, -1}},
      {{0, 0, -1e30f}, {0, 0, -1.5777218341827393f}},
      {{1e-30f, 0, 0}, {1.2676506042480469f, 0, 0}},
  };
  for (const Case& c : cases) {
    Scene scene = GoodScene();
    scene.lights[0].kind = kLightCone;
    // A cone's angle is checked as well, so a value within 0 to 360 keeps the axis the one thing
    // that varies.
    scene.lights[0].coneAngleDegrees = 30;
    scene.lights[0].forward = c.forward;
    const SceneJob built = BuildSceneJob(scene);
    // Exact equality holds because scaling by a power of two changes a float's exponent and leaves
    // its digits alone.
    EXPECT_EQ(built.lights[0].forward.x, c.handed.x) << c.forward.x;
    EXPECT_EQ(built.lights[0].forward.y, c.handed.y) << c.forward.x;
    EXPECT_EQ(built.lights[0].forward.z, c.handed.z) << c.forward.z;
  }
}

TEST(SceneAccepted, EmptySceneIsAnEmptyAnswer) {
  // The camera stays valid, so the missing items are the one unusual thing about the scene.
  Scene scene = GoodScene();
  scene.lights.clear();
  scene.boxes.clear();
  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  const SceneResult result = runtime.RunScene(scene);
  // Having nothing to do counts as success, not refusal. There is no item 0 though, so asking for
  // its block still throws.
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.itemCount, 0);
  EXPECT_THROW(result.Block(0, 0), std::out_of_range);
}

}  // namespace
}  // namespace footprint::runtime
