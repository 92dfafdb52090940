#include "host/abort_frame.h"

#include "core/host_services.h"
#include "job/run_job_ranges.h"

namespace footprint {

void RunJobEntry(FootprintJob* job, void* ranges, int32_t workerIndex, AbortFrame* frame) {
  void** slot = gHost.frameChainGetter();
  frame->previous = *slot;
  *slot = frame;

  RunJobRanges(*job, ranges, workerIndex);

  // Unlink whatever frame heads the chain now; on a normal return that is ours.
  slot = gHost.frameChainGetter();
  *slot = static_cast<AbortFrame*>(*slot)->previous;
}

void AbortTrampoline(const char* exceptionType, const char* message) {
  void** slot = gHost.frameChainGetter();
  // The abort path only runs inside a job-entry call, so the head is that call's frame. It stays
  // valid after unlinking: it lives in the job entry's stack frame, below which we are running.
  const AbortFrame* frame = static_cast<const AbortFrame*>(*slot);
  *slot = frame->previous;
  CallHostAbort(frame, gHost.hostAbort, exceptionType, message);
}

#if !FOOTPRINT_SAVES_VECTOR_STATE
// System V preserves no vector register across calls, so there is nothing to put back.
void CallHostAbort(const AbortFrame*, HostAbortFn hostAbort, const char* exceptionType,
                   const char* message) {
  hostAbort(exceptionType, message);
  // The host's abort must not return; if one does, stopping here is the only safe answer.
  __builtin_trap();
}
#endif

}  // namespace footprint
