#include "core/instruction_set.h"

#include <cpuid.h>

namespace footprint {

InstructionSet gInstructionSet = InstructionSet::kSse2;

namespace {

// The state components the operating system saves on a thread switch (XCR0): the vector
// registers are usable only when it saves all of theirs.
uint64_t SavedStateComponents() {
  uint32_t low = 0;
  uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

InstructionSet DetectInstructionSet() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return InstructionSet::kSse2;
  const bool osSavesState = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  if (!osSavesState || !avx) return InstructionSet::kSse2;
  const uint64_t saved = SavedStateComponents();
  constexpr uint64_t kSseAndAvxState = 0x6;  // XMM and the upper halves of YMM
  constexpr uint64_t kAvx512State = 0xe0;    // opmask, ZMM 0-15 upper halves, ZMM 16-31
  if ((saved & kSseAndAvxState) != kSseAndAvxState) return InstructionSet::kSse2;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return InstructionSet::kSse2;
  if ((ebx & bit_AVX512F) != 0 && (saved & kAvx512State) == kAvx512State) {
    return InstructionSet::kAvx512;
  }
  if ((ebx & bit_AVX2) != 0) return InstructionSet::kAvx2;
  return InstructionSet::kSse2;
}

}  // namespace footprint
