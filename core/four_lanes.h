// Four float lanes of the x86-64 baseline (SSE2), for the per-item steps that run the same
// operations on a few different inputs side by side (the row lines take core/lanes.h instead).
// +, -, *, / and the square root round each lane exactly as the scalar operations do, and the
// comparisons are the same ordered comparisons (false when either side is NaN), so a lane gives
// the bits of the scalar form it replaces. Internal linkage, as in core/lanes.h, so that no copy
// compiled for a wider instruction set can stand in for these at link time.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace footprint {
namespace {

typedef float Float4 __attribute__((vector_size(16)));
// The comparisons of Float4 give these, all ones where true.
typedef int32_t Int4 __attribute__((vector_size(16)));

inline Float4 Splat4(float v) {
  return Float4{v, v, v, v};
}

inline Float4 Sqrt4(Float4 v) {
  return _mm_sqrt_ps(v);
}

// |v| with the sign bit cleared, as fabs does.
inline Float4 Abs4(Float4 v) {
  return (Float4)((Int4)v & Int4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX});
}

}  // namespace
}  // namespace footprint
