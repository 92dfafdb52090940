// The per-thread chain of abort frames. The job entry links one frame per call into the chain the
// host keeps for the thread; the host's abort leaves the job through AbortTrampoline, which puts
// the chain and the callee-saved vector registers back as they were at the entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "footprint/footprint.h"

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
  VectorState vectorState = {};  // filled by the job entry (host/abort_frame_win64.S)
#endif
};

#if FOOTPRINT_SAVES_VECTOR_STATE
// host/abort_frame_win64.S addresses the frame by these offsets.
static_assert(offsetof(AbortFrame, vectorState) == 16);
static_assert(sizeof(AbortFrame) == 176);
#endif

// Takes the place of the host's abort function once set-up is done. Never returns.
[[noreturn]] void AbortTrampoline(const char* exceptionType, const char* message);

extern "C" {

// The job entry's body: links `frame` into the calling thread's chain, runs the job's index
// ranges and unlinks the frame again. On Windows x64 the exported entry is an assembly stub that
// fills the frame's vectorState before it calls this; elsewhere the entry is this and a frame.
void RunJobEntry(FootprintJob* job, void* ranges, int32_t workerIndex, AbortFrame* frame);

// Calls the host's abort function, first putting back the vector state `frame` saved (Windows
// x64, in assembly; nothing to put back under System V).
[[noreturn]] void CallHostAbort(const AbortFrame* frame, HostAbortFn hostAbort,
                                const char* exceptionType, const char* message);

}  // extern "C"

}  // namespace footprint
