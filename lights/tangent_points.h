// The points where the lines from the eye touch a circle, used by the perspective light routine
// for the ball's silhouette and for its crossings with every row line.
#pragma once

#include <cmath>

namespace footprint {

struct PlanePoint {
  float i, j;
};
struct TangentPair {
  PlanePoint plus, minus;
};

// In a plane through the eye with axes (i, j), the circle of radius rho around m = (mi, mj):
// each returned point lies on the circle at distance s (the tangent's length) from the eye, at
// right angles to its radius. s is NaN when the eye lies inside the circle. Every quotient keeps
// its numerator whole, ((mi s2) - (mj w)) / l2, and w = s rho is formed once: dividing the two
// products separately, or forming (mj s) rho, moves the points by an ulp.
inline TangentPair TangentPoints(float mi, float mj, float rho) {
  const float l2 = (mi * mi) + (mj * mj);
  const float s = std::sqrt(l2 - (rho * rho));
  const float s2 = s * s;
  const float w = s * rho;
  return {{((mi * s2) - (mj * w)) / l2, ((mj * s2) + (mi * w)) / l2},
          {((mi * s2) + (mj * w)) / l2, ((mj * s2) - (mi * w)) / l2}};
}

}  // namespace footprint
