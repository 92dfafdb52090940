// Which lane kernels the row-line passes use.
//
// The scalar routines are the reference; the lane kernels (core/lanes.h) give the same bits with
// 4 (SSE2), 8 (AVX2) or 16 (AVX-512) row lines per instruction. A few per-item steps likewise
// have a form that works on their points side by side in SSE2 lanes (core/four_lanes.h), taken
// under every set but kScalar. The set is chosen once, by
// SelectInstructionSet at the library's initialization (before any job runs, on one thread), from
// what the processor and the operating system support. Until then, and in the in-process tests
// that call the routines directly, it is SSE2, the x86-64 baseline; tests set gInstructionSet to
// compare every set with the scalar form.
#pragma once

#include <cstdint>

namespace footprint {

enum class InstructionSet : int32_t {
  kScalar = 0,
  kSse2 = 1,
  kAvx2 = 2,
  kAvx512 = 3,
};

// Read by every row-line pass and by the per-item steps with a lane form; written only by
// SelectInstructionSet and by tests.
extern InstructionSet gInstructionSet;

// The widest set this processor and operating system can run (kScalar in a library built with
// FOOTPRINT_SCALAR_ONLY, which keeps the scalar routines as the only path).
InstructionSet DetectInstructionSet();

inline void SelectInstructionSet() {
  gInstructionSet = DetectInstructionSet();
}

}  // namespace footprint

// The per-set entry points of a lane kernel: `FOOTPRINT_DECLARE_LANE_KERNEL(void Name(args))`
// declares footprint::sse2::Name, footprint::avx2::Name and footprint::avx512::Name.
#define FOOTPRINT_DECLARE_LANE_KERNEL(declaration) \
  namespace sse2 {                                 \
  declaration;                                     \
  }                                                \
  namespace avx2 {                                 \
  declaration;                                     \
  }                                                \
  namespace avx512 {                               \
  declaration;                                     \
  }
