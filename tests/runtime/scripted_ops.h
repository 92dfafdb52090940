// The scripted job library's instruction set. It runs the real exports and abort path, but in
// place of the footprint routines each index performs the operation that its item's light
// record names in `kind`, so that tests can make the host see exactly the calls they want.
#pragma once

#include <cstdint>

namespace footprint::testing {

enum ScriptOp : int32_t {
  kOpNothing = 0,
  kOpTempArray,          // one temporary array taken and given back as the box routine does it
  kOpLeak,               // a block taken and never given back
  kOpDoubleFree,         // a block given back twice
  kOpLabelMismatch,      // taken with label 2, given back with label 3
  kOpUnknownFree,        // an address the allocator never handed out
  kOpOverrun,            // one byte written past the end of a block
  kOpZeroSize,           // a request of size 0, given back unless it came back null
  kOpBadRelease,         // Release of an all-zero handle
  kOpAbort,              // the library's abort with kScriptAbortType and kScriptAbortMessage
  kOpCallCreate,         // a call of Host.Safety::Create, which the job must never make
  kOpBreakChain,         // leaves a foreign frame at the head of the thread's frame chain
  kOpBoxArrays,          // two temporary arrays taken and given back through the box routine's own
                         // AllocateTempOrAbort and Dispose
  kOpDisposeUnlabelled,  // the box routine's Dispose on a live array labelled 0
  kOpDisposeCustom,      // the box routine's Dispose on a live array labelled 64
  kOpMeet,  // waits until two kOpMeet indices have been reached; the light record's first host
            // bytes hold the address of the int32_t counter they share (see MeetingPoint)
};

inline constexpr char kScriptAbortType[] = "Script.TestException";
inline constexpr char kScriptAbortMessage[] = "scripted abort";

// The counter of a kOpMeet item, stored in its light record's first host bytes.
inline int32_t* MeetingPoint(const uint8_t* hostBytes) {
  int32_t* counter;
  __builtin_memcpy(&counter, hostBytes, sizeof counter);
  return counter;
}

// Each index writes (index, op) into element 0 of its block and, for the operations that
// allocate, whether the allocator answered with a block into element 1 (first = 1 or 0).

}  // namespace footprint::testing
