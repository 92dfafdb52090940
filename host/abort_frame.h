// The per-thread chain of abort frames. The job entry links one frame per call into the chain the
// host keeps for the thread; the host's abort leaves the job through AbortTrampoline, which puts
// the chain and the callee-saved vector registers back as they were at the entry.
#pragma once

#include <cstdint>

namespace footprint {

// The only platform switch of the library. Windows x64 makes xmm6 to xmm15 callee-saved, so a
// frame must carry them for the trampoline to hand them back; the System V ABI preserves no vector
// register across calls, so there the frame carries none.
#if defined(_WIN64)
#define FOOTPRINT_SAVES_VECTOR_STATE 1
struct alignas(16) VectorRegister {
  uint64_t lanes[2];
};
struct VectorState {
  VectorRegister xmm[10];  // xmm6 .. xmm15
};
#else
#define FOOTPRINT_SAVES_VECTOR_STATE 0
#endif

struct alignas(16) AbortFrame {
  // Whatever the thread's chain head held when this frame was linked; never looked into.
  void* previous;
#if FOOTPRINT_SAVES_VECTOR_STATE
  VectorState vectorState;
#endif
};

// Captures the calling thread's preserved vector registers into the frame (nothing on System V).
void SaveVectorState(AbortFrame& frame);
// Puts them back; only called on the way out through the host's abort.
void RestoreVectorState(const AbortFrame& frame);

// Takes the place of the host's abort function once set-up is done. Never returns.
[[noreturn]] void AbortTrampoline(const char* exceptionType, const char* message);

}  // namespace footprint
