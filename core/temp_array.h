// Scratch arrays taken from the host's temporary allocator for the length of one routine call.
// A live array has its buffer, the label 2 of the temporary allocator and a temporary-memory
// safety handle from the host; giving it back releases the handle and frees the block through
// the host and leaves the descriptor cleared (buffer null, label 0).
#pragma once

#include <cstdint>

#include "footprint/footprint.h"

namespace footprint {

// Takes `length` elements of `elementSize` bytes, zero-filled. The host is asked for the block
// even when it is empty. A null answer is returned as it is and nothing is written through it.
ArrayDescriptor AllocateTemp(int32_t length, int32_t elementSize);

// Gives the buffer and its handle back to the host and clears the descriptor. A descriptor with
// no buffer costs only the host's default-value query; label 1 or a negative label only clears
// the buffer. Label 0 and labels 64 and above abort: those arrays are not ours to give back.
void Dispose(ArrayDescriptor& array);

// AllocateTemp for a routine that holds several arrays at once; `held` lists the ones it holds
// already, oldest first. When the host answers a non-empty request with no memory, every array
// (the failed one first, then `held` newest first) is given back and the call aborts with an
// out-of-memory exception, since carrying on with an empty array would report a box that covers
// cells as covering none.
ArrayDescriptor AllocateTempOrAbort(int32_t length, int32_t elementSize,
                                    ArrayDescriptor* const* held, int32_t heldCount);

}  // namespace footprint
