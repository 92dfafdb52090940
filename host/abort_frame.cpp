#include "host/abort_frame.h"

#include "core/host_services.h"

namespace footprint {

#if FOOTPRINT_SAVES_VECTOR_STATE
// The registers are named one by one: an asm operand has no indexed form of an xmm register.
void SaveVectorState(AbortFrame& frame) {
  __asm__ volatile(
      "movdqa %%xmm6, 0(%0)\n\t"
      "movdqa %%xmm7, 16(%0)\n\t"
      "movdqa %%xmm8, 32(%0)\n\t"
      "movdqa %%xmm9, 48(%0)\n\t"
      "movdqa %%xmm10, 64(%0)\n\t"
      "movdqa %%xmm11, 80(%0)\n\t"
      "movdqa %%xmm12, 96(%0)\n\t"
      "movdqa %%xmm13, 112(%0)\n\t"
      "movdqa %%xmm14, 128(%0)\n\t"
      "movdqa %%xmm15, 144(%0)\n\t" ::"r"(frame.vectorState.xmm)
      : "memory");
}

void RestoreVectorState(const AbortFrame& frame) {
  __asm__ volatile(
      "movdqa 0(%0), %%xmm6\n\t"
      "movdqa 16(%0), %%xmm7\n\t"
      "movdqa 32(%0), %%xmm8\n\t"
      "movdqa 48(%0), %%xmm9\n\t"
      "movdqa 64(%0), %%xmm10\n\t"
      "movdqa 80(%0), %%xmm11\n\t"
      "movdqa 96(%0), %%xmm12\n\t"
      "movdqa 112(%0), %%xmm13\n\t"
      "movdqa 128(%0), %%xmm14\n\t"
      "movdqa 144(%0), %%xmm15\n\t" ::"r"(frame.vectorState.xmm)
      : "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15",
        "memory");
}
#else
void SaveVectorState(AbortFrame&) {}
void RestoreVectorState(const AbortFrame&) {}
#endif

void AbortTrampoline(const char* exceptionType, const char* message) {
  void** slot = gHost.frameChainGetter();
  // The abort path only runs inside a job-entry call, so the head is that call's frame.
  const AbortFrame* frame = static_cast<const AbortFrame*>(*slot);
  RestoreVectorState(*frame);
  *slot = frame->previous;
  gHost.hostAbort(exceptionType, message);
  // The host's abort must not return; if one does, stopping here is the only safe answer.
  __builtin_trap();
}

}  // namespace footprint
