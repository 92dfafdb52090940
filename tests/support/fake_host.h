// The plain in-process host (plain_host.h) with a recording layer: every call to the memory,
// safety-handle, rotation and abort services is recorded, and each answer can be steered, for
// driving the box routine and its temporary arrays directly.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/host_services.h"
#include "support/plain_host.h"

namespace footprint {
inline bool operator==(SafetyHandle a, SafetyHandle b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline void PrintTo(SafetyHandle h, std::ostream* os) {
  *os << std::hex << "{" << h.words[0] << ", " << h.words[1] << ", " << h.words[2] << ", "
      << h.words[3] << "}" << std::dec;
}
}  // namespace footprint

namespace footprint::testing {

enum class Call {
  kAllocate,
  kGetTempMemoryHandle,
  kAreHandlesPatched,
  kIsDefaultValue,
  kIsTempMemoryHandle,
  kRelease,
  kFree,
  kGetRotation,
  kAbort,
};

struct HostCall {
  Call kind;
  int64_t size = 0;                  // Allocate
  int32_t alignment = 0, label = 0;  // Allocate; label also of Free
  int64_t extra0 = 0, extra1 = 0;    // Allocate's two trailing values
  void* block = nullptr;             // returned by Allocate, passed to Free
  const void* where = nullptr;       // the handle address passed to a safety service
  SafetyHandle handle{};             // the handle passed in, or written by GetTempMemoryHandle
  std::vector<uint8_t> contents{};   // Free: what the block held when it was given back
};

// Installs itself in gHost for its lifetime; the plain host underneath puts the previous table
// back afterwards.
class FakeHost : private PlainHost {
 public:
  FakeHost() {
    current_ = this;
    gHost.allocate = &Allocate;
    gHost.free = &Free;
    gHost.getTempMemoryHandle = &GetTempMemoryHandle;
    gHost.isTempMemoryHandle = &IsTempMemoryHandle;
    gHost.release = &Release;
    gHost.isDefaultValue = &IsDefaultValue;
    gHost.areHandlesPatched = &AreHandlesPatched;
    gHost.getRotation = &GetRotation;
    gHost.abort = &Abort;
  }
  ~FakeHost() {
    for (void* block : live) PlainHost::Free(block, 0);
    current_ = nullptr;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Behaviour.
  bool nullForEmpty = false;     // answer a zero-size request with null
  int nullAtAllocation = -1;     // answer this Allocate call (0-based) with null
  uint8_t tempHandleAnswer = 0;  // what IsTempMemoryHandle returns
  float4 rotation{0, 0, 0, 1};   // what GetRotation writes

  // What was seen.
  std::vector<HostCall> calls;
  std::set<void*> live;
  std::vector<float4x4> rotationMatrices;
  const void* rotationMatrixAddress = nullptr;
  bool rotationResultZeroed = true;
  bool handlesZeroedOnEntry = true;
  int allocations = 0;
  int handlesIssued = 0;
  std::string abortType, abortMessage;

  // The n-th temporary-memory handle the host hands out.
  static SafetyHandle IssuedHandle(int n) {
    const uint32_t k = static_cast<uint32_t>(n);
    return SafetyHandle{{0x1000u + k, 0x2000u + k, 0x3000u + k, 0x4000u + k}};
  }

  std::vector<Call> Kinds() const {
    std::vector<Call> kinds;
    for (const HostCall& c : calls) kinds.push_back(c.kind);
    return kinds;
  }
  std::vector<HostCall> Only(Call kind) const {
    std::vector<HostCall> out;
    for (const HostCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  // Runs f; true if it left through the abort (whose function longjmps back here).
  template <typename F>
  bool Aborts(F&& f) {
    if (setjmp(jump_) == 0) {
      f();
      return false;
    }
    return true;
  }
  // For a test that routes the abort through the library's own trampoline.
  static void JumpBack(const char* type, const char* message) { Abort(type, message); }

 private:
  static FakeHost& Self() { return *current_; }

  static void* Allocate(int64_t size, int32_t alignment, int32_t label, int64_t extra0,
                        int64_t extra1) {
    FakeHost& h = Self();
    HostCall c{Call::kAllocate};
    c.size = size;
    c.alignment = alignment;
    c.label = label;
    c.extra0 = extra0;
    c.extra1 = extra1;
    const bool refuse = (size == 0 && h.nullForEmpty) || h.allocations == h.nullAtAllocation;
    ++h.allocations;
    if (!refuse) {
      c.block = PlainHost::Allocate(size, alignment, label, extra0, extra1);
      // Garbage, so that a missing zero fill shows.
      std::memset(c.block, 0xcd, static_cast<size_t>(size));
      h.live.insert(c.block);
      h.sizes_[c.block] = size;
    }
    h.calls.push_back(c);
    return c.block;
  }
  static void Free(void* block, int32_t label) {
    FakeHost& h = Self();
    HostCall c{Call::kFree};
    c.block = block;
    c.label = label;
    if (h.live.count(block) != 0) {
      const uint8_t* bytes = static_cast<const uint8_t*>(block);
      c.contents.assign(bytes, bytes + h.sizes_[block]);
    }
    h.calls.push_back(c);
    EXPECT_EQ(h.live.erase(block), 1u) << "freed a block that is not live";
    PlainHost::Free(block, label);
  }
  static void GetTempMemoryHandle(SafetyHandle* handle) {
    FakeHost& h = Self();
    if (!(*handle == SafetyHandle{})) h.handlesZeroedOnEntry = false;
    *handle = IssuedHandle(h.handlesIssued++);
    HostCall c{Call::kGetTempMemoryHandle};
    c.where = handle;
    c.handle = *handle;
    h.calls.push_back(c);
  }
  static HostCall HandleCall(Call kind, const SafetyHandle* handle) {
    HostCall c{kind};
    c.where = handle;
    c.handle = *handle;
    return c;
  }
  static uint8_t IsTempMemoryHandle(SafetyHandle* handle) {
    Self().calls.push_back(HandleCall(Call::kIsTempMemoryHandle, handle));
    return Self().tempHandleAnswer;
  }
  static void Release(SafetyHandle* handle) {
    Self().calls.push_back(HandleCall(Call::kRelease, handle));
    PlainHost::Release(handle);
  }
  static uint8_t IsDefaultValue(SafetyHandle* handle) {
    Self().calls.push_back(HandleCall(Call::kIsDefaultValue, handle));
    return PlainHost::IsDefaultValue(handle);
  }
  static uint8_t AreHandlesPatched() {
    Self().calls.push_back(HostCall{Call::kAreHandlesPatched});
    return PlainHost::AreHandlesPatched();
  }
  static void GetRotation(float4x4* matrix, float4* result) {
    FakeHost& h = Self();
    h.calls.push_back(HostCall{Call::kGetRotation});
    h.rotationMatrices.push_back(*matrix);
    h.rotationMatrixAddress = matrix;
    const float4 zero{};
    if (std::memcmp(result, &zero, sizeof zero) != 0) h.rotationResultZeroed = false;
    *result = h.rotation;
  }
  static void Abort(const char* type, const char* message) {
    FakeHost& h = Self();
    h.calls.push_back(HostCall{Call::kAbort});
    h.abortType = type;
    h.abortMessage = message;
    std::longjmp(h.jump_, 1);
  }

  std::jmp_buf jump_{};
  std::map<void*, int64_t> sizes_;
  static inline FakeHost* current_ = nullptr;
};

}  // namespace footprint::testing
