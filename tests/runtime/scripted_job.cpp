// A job library for host tests: the real exports, service table and abort trampoline, with a
// driver that runs scripted operations (scripted_ops.h) instead of footprint routines.
#include <cstdint>

#include "core/host_services.h"
#include "core/temp_array.h"
#include "host/abort_frame.h"
#include "job/run_job_ranges.h"
#include "scripted_ops.h"

namespace footprint {

namespace {

using namespace footprint::testing;

// A frame that is not the job entry's: left at the head of the chain, it makes the entry's
// unlink put this frame's own address back instead of the host's value.
AbortFrame gForeignFrame = {&gForeignFrame};

// What a live array of another allocator points at; Dispose must abort before touching it.
int32_t gForeignElements[4];

void* Take(int64_t size) {
  return gHost.allocate(size, 4, 2, 0, 0);
}

void TempArray() {
  void* block = Take(96);
  SafetyHandle handle = {};
  gHost.getTempMemoryHandle(&handle);
  gHost.areHandlesPatched();
  gHost.isDefaultValue(&handle);
  SafetyHandle copy = handle;
  if ((gHost.isTempMemoryHandle(&copy) & 1) != 0) {
    SafetyHandle fresh = {};
    gHost.getTempMemoryHandle(&fresh);
    for (int i = 0; i < 3; ++i) handle.words[i] = fresh.words[i];
  }
  gHost.release(&handle);
  gHost.free(block, 2);
}

// Two arrays held at once and given back newest first, as the box routine holds its outline and
// its row lines. Writes the first array's elements so a block handed out short would be caught.
int16_t BoxArrays() {
  ArrayDescriptor outline = AllocateTempOrAbort(8, sizeof(float), nullptr, 0);
  ArrayDescriptor* held[] = {&outline};
  ArrayDescriptor lines = AllocateTempOrAbort(3, sizeof(RowSpan), held, 1);
  auto* values = static_cast<float*>(outline.buffer);
  for (int32_t n = 0; n < outline.length; ++n) values[n] = static_cast<float>(n);
  Dispose(lines);
  Dispose(outline);
  return outline.buffer == nullptr && lines.buffer == nullptr;
}

// A live array that names an allocator other than the temporary one: not ours to give back.
void DisposeForeign(int32_t allocator) {
  ArrayDescriptor array{};
  array.buffer = gForeignElements;
  array.length = 4;
  array.maxIndex = 3;
  array.allocator = allocator;
  Dispose(array);
}

// Two workers meeting make sure both are inside the job. Returns whether the other one came
// (it gives up after some seconds so that a broken runtime fails a test rather than hanging).
int16_t Meet(int32_t* counter) {
  __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
  for (int64_t spin = 0; spin < 4'000'000'000; ++spin) {
    if (__atomic_load_n(counter, __ATOMIC_SEQ_CST) >= 2) return 1;
    __builtin_ia32_pause();
  }
  return 0;
}

int16_t Perform(int32_t op, const LightRecord& light) {
  switch (op) {
    case kOpTempArray:
      TempArray();
      return 1;
    case kOpLeak:
      return Take(16) != nullptr;
    case kOpDoubleFree: {
      void* block = Take(16);
      gHost.free(block, 2);
      gHost.free(block, 2);
      return block != nullptr;
    }
    case kOpLabelMismatch: {
      void* block = Take(16);
      gHost.free(block, 3);
      return block != nullptr;
    }
    case kOpUnknownFree: {
      int local = 0;
      gHost.free(&local, 2);
      return 0;
    }
    case kOpOverrun: {
      auto* block = static_cast<uint8_t*>(Take(8));
      if (block != nullptr) block[8] = 0;
      gHost.free(block, 2);
      return block != nullptr;
    }
    case kOpZeroSize: {
      void* block = Take(0);
      if (block != nullptr) gHost.free(block, 2);
      return block != nullptr;
    }
    case kOpBadRelease: {
      SafetyHandle handle = {};
      gHost.release(&handle);
      return 0;
    }
    case kOpAbort:
      gHost.abort(kScriptAbortType, kScriptAbortMessage);
      return 0;
    case kOpCallCreate:
      reinterpret_cast<void (*)()>(gHost.create)();
      return 0;
    case kOpBreakChain:
      *gHost.frameChainGetter() = &gForeignFrame;
      return 0;
    case kOpBoxArrays:
      return BoxArrays();
    case kOpDisposeUnlabelled:
      DisposeForeign(0);
      return 0;
    case kOpDisposeCustom:
      DisposeForeign(64);
      return 0;
    case kOpMeet:
      return Meet(MeetingPoint(light.hostBytes0));
    default:
      return 0;
  }
}

}  // namespace

void RunJobRanges(FootprintJob& job, void* ranges, int32_t workerIndex) {
  int32_t begin = 0;
  int32_t end = 0;
  const auto* lights = static_cast<const LightRecord*>(job.lights.buffer);
  auto* spans = static_cast<RowSpan*>(job.spans.buffer);
  while (gHost.getWorkRange(ranges, workerIndex, &begin, &end) != 0) {
    for (int32_t index = begin; index < end; ++index) {
      const LightRecord& light = lights[index % job.itemsPerView];
      const int32_t op = light.kind;
      RowSpan* block = spans + index * job.spansPerItem;
      block[0] = RowSpan{static_cast<int16_t>(index), static_cast<int16_t>(op)};
      const int16_t allocated = Perform(op, light);
      block[1] = RowSpan{allocated, 0};
    }
  }
}

}  // namespace footprint
