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
//
// Built with FOOTPRINT_SCALAR_ONLY, the library has no lane kernels at all: the selection is
// always kScalar, RunLaneKernel always leaves the work to the scalar reference, and
// FOOTPRINT_LANE_KERNEL names no kernel, so none needs to be compiled or linked.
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

// The widest set this processor and operating system can run.
InstructionSet DetectInstructionSet();

inline void SelectInstructionSet() {
#if defined(FOOTPRINT_SCALAR_ONLY)
  gInstructionSet = InstructionSet::kScalar;
#else
  gInstructionSet = DetectInstructionSet();
#endif
}

// The three per-set entry points of one lane kernel, F its function type; FOOTPRINT_LANE_KERNEL
// names them.
template <typename F>
struct LaneKernel {
  F* sse2;
  F* avx2;
  F* avx512;
};

// The one dispatch of the lane kernels: runs the kernel of the chosen instruction set on `args`
// and returns true, or returns false under kScalar, where the caller runs its scalar reference.
template <typename F, typename... Args>
inline bool RunLaneKernel(const LaneKernel<F>& kernel, Args&&... args) {
#if defined(FOOTPRINT_SCALAR_ONLY)
  (void)kernel;
  ((void)args, ...);
  return false;
#else
  switch (gInstructionSet) {
    case InstructionSet::kAvx512:
      kernel.avx512(static_cast<Args&&>(args)...);
      return true;
    case InstructionSet::kAvx2:
      kernel.avx2(static_cast<Args&&>(args)...);
      return true;
    case InstructionSet::kSse2:
      kernel.sse2(static_cast<Args&&>(args)...);
      return true;
    case InstructionSet::kScalar:
      break;
  }
  return false;
#endif
}

}  // namespace footprint

// The LaneKernel of the kernel declared with FOOTPRINT_DECLARE_LANE_KERNEL under `name`.
#if defined(FOOTPRINT_SCALAR_ONLY)
#define FOOTPRINT_LANE_KERNEL(name) \
  ::footprint::LaneKernel<decltype(::footprint::sse2::name)> {}
#else
#define FOOTPRINT_LANE_KERNEL(name)                                                \
  ::footprint::LaneKernel<decltype(::footprint::sse2::name)> {                     \
    &::footprint::sse2::name, &::footprint::avx2::name, &::footprint::avx512::name \
  }
#endif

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
