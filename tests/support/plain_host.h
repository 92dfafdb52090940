// The smallest in-process host that lets the routines be called directly: malloc and free behind
// the temporary allocator, one constant safety handle that is never a temporary-memory handle,
// and an abort that ends the process. It installs itself in the service table for its lifetime
// and puts the previous table back afterwards.
//
// Benchmarks use it as it is, because they must not pay for recording; the tests' FakeHost
// (fake_host.h) is this host with a recording layer on top.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/host_services.h"

namespace footprint::testing {

class PlainHost {
 public:
  PlainHost() : saved_(gHost) {
    gHost.allocate = &Allocate;
    gHost.free = &Free;
    gHost.getTempMemoryHandle = &GetTempMemoryHandle;
    gHost.isTempMemoryHandle = &IsTempMemoryHandle;
    gHost.release = &Release;
    gHost.isDefaultValue = &IsDefaultValue;
    gHost.areHandlesPatched = &AreHandlesPatched;
    gHost.getRotation = &RotationFromFirstColumn;
    gHost.abort = &Abort;
  }
  ~PlainHost() { gHost = saved_; }
  PlainHost(const PlainHost&) = delete;
  PlainHost& operator=(const PlainHost&) = delete;

  // The services themselves, for a layer that wraps them.
  static void* Allocate(int64_t size, int32_t, int32_t, int64_t, int64_t) {
    // A zero-size request still gets a block of its own, as a real allocator's would.
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
  }
  static void Free(void* block, int32_t) { std::free(block); }
  static void GetTempMemoryHandle(SafetyHandle* handle) { handle->words[0] = 1; }
  static uint8_t IsTempMemoryHandle(SafetyHandle*) { return 0; }
  static void Release(SafetyHandle*) {}
  static uint8_t IsDefaultValue(SafetyHandle*) { return 0; }
  static uint8_t AreHandlesPatched() { return 1; }
  // Reads the rotation from where the caller stored it, the matrix's first column, so that a
  // benchmark can give every box its own rotation without building the matrices.
  static void RotationFromFirstColumn(float4x4* matrix, float4* rotation) {
    *rotation = matrix->c0;
  }
  [[noreturn]] static void Abort(const char*, const char*) { std::abort(); }

 private:
  HostServices saved_;
};

}  // namespace footprint::testing
