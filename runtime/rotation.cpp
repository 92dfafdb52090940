#include <cmath>

#include "footprint/runtime.h"

namespace footprint::runtime {

namespace {

// -0 + 0 is +0: a half turn has w = 0 and should not come out as -0 on some paths and +0 on
// others.
float Clean(double v) {
  return static_cast<float>(v + 0.0);
}

}  // namespace

float4 RotationOfMatrix(const float4x4& matrix) {
  // r[i][j]: row i of column j, each column divided by its length to strip the scale.
  const float4* columns[3] = {&matrix.c0, &matrix.c1, &matrix.c2};
  double r[3][3];
  for (int j = 0; j < 3; ++j) {
    const double x = columns[j]->x;
    const double y = columns[j]->y;
    const double z = columns[j]->z;
    const double length = std::sqrt((x * x) + (y * y) + (z * z));
    r[0][j] = x / length;
    r[1][j] = y / length;
    r[2][j] = z / length;
  }

  // Shepperd: 4w^2 = 1 + trace and 4x^2 = 1 + 2 r00 - trace (likewise y, z), so the largest of
  // trace, r00, r11, r22 names the largest component. Taking that one from the diagonal and
  // dividing the off-diagonal sums or differences by it never divides by a small number, which
  // is what makes half turns (w = 0) as accurate as small turns.
  const double trace = r[0][0] + r[1][1] + r[2][2];
  double x, y, z, w;
  if (trace >= r[0][0] && trace >= r[1][1] && trace >= r[2][2]) {
    w = 0.5 * std::sqrt(1.0 + trace);
    const double s = 0.25 / w;
    x = (r[2][1] - r[1][2]) * s;
    y = (r[0][2] - r[2][0]) * s;
    z = (r[1][0] - r[0][1]) * s;
  } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
    x = 0.5 * std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
    const double s = 0.25 / x;
    w = (r[2][1] - r[1][2]) * s;
    y = (r[0][1] + r[1][0]) * s;
    z = (r[0][2] + r[2][0]) * s;
  } else if (r[1][1] >= r[2][2]) {
    y = 0.5 * std::sqrt(1.0 - r[0][0] + r[1][1] - r[2][2]);
    const double s = 0.25 / y;
    w = (r[0][2] - r[2][0]) * s;
    x = (r[0][1] + r[1][0]) * s;
    z = (r[1][2] + r[2][1]) * s;
  } else {
    z = 0.5 * std::sqrt(1.0 - r[0][0] - r[1][1] + r[2][2]);
    const double s = 0.25 / z;
    w = (r[1][0] - r[0][1]) * s;
    x = (r[0][2] + r[2][0]) * s;
    y = (r[1][2] + r[2][1]) * s;
  }

  // q and -q are the same rotation; w >= 0 makes the answer unique (but for half turns).
  if (w < 0.0) {
    x = -x;
    y = -y;
    z = -z;
    w = -w;
  }
  return float4{Clean(x), Clean(y), Clean(z), Clean(w)};
}

}  // namespace footprint::runtime
