// What a job call asks of the thread that makes it: the floating-point environment under which
// its spans are exact, and the stack it uses.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "footprint/runtime.h"
#include "runtime/platform.h"
#include "tools/check/golden_jobs.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace footprint::testing {
namespace {

using tools::DigestJob;
using tools::MakeGoldenJob;
using tools::SpanDigest;

// Items whose geometry reaches far into the subnormal range: tiny spheres and boxes at tiny
// depths, seen through a view scaled up to match, so that their spans depend on values below
// 2^-126.
DigestJob TinyJob(bool orthographic) {
  DigestJob r = MakeGoldenJob(orthographic);
  const float tiny = 1e-38f;
  for (LightRecord& light : r.lights) {
    light.position = {light.position.x * tiny, light.position.y * tiny, light.position.z * tiny};
    light.range *= tiny;
  }
  for (BoxRecord& box : r.boxes) {
    box.center = {box.center.x * tiny, box.center.y * tiny, box.center.z * tiny};
    box.extents = {box.extents.x * tiny, box.extents.y * tiny, box.extents.z * tiny};
    box.localToWorld.c3 = {box.center.x, box.center.y, box.center.z, 1.0f};
  }
  r.job.nearPlane *= tiny;
  r.job.farPlane *= tiny;
  r.Bind();
  return r;
}

// Runs the job on the calling thread (a one-thread runtime does all the work on it) with the
// given MXCSR control bits set, and returns the digest of its spans.
uint64_t DigestUnder(DigestJob r, unsigned int controlBits) {
  runtime::Runtime runtime(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = 1});
  const unsigned int saved = _mm_getcsr();
  _mm_setcsr(saved | controlBits);
  const runtime::RunReport report = runtime.Run(r.job, 2);
  _mm_setcsr(saved);
  EXPECT_TRUE(report.ok()) << report.message;
  return SpanDigest(r.spans);
}

constexpr unsigned int kFlushToZero = 0x8000;       // MXCSR.FTZ
constexpr unsigned int kDenormalsAreZero = 0x0040;  // MXCSR.DAZ

// Flush-to-zero and denormals-are-zero change nothing in jobs of ordinary sizes: the pinned
// digests come out as they are. Only geometry that lives among subnormal numbers moves.
TEST(FloatEnvironment, FlushToZeroKeepsOrdinaryJobsExact) {
  for (const bool orthographic : {false, true}) {
    const uint64_t plain = DigestUnder(MakeGoldenJob(orthographic), 0);
    EXPECT_EQ(plain, orthographic ? 0x2919f894fe56d1c3ull : 0xd7204633103c2087ull);
    EXPECT_EQ(DigestUnder(MakeGoldenJob(orthographic), kFlushToZero), plain) << orthographic;
    EXPECT_EQ(DigestUnder(MakeGoldenJob(orthographic), kDenormalsAreZero), plain) << orthographic;
    EXPECT_EQ(DigestUnder(MakeGoldenJob(orthographic), kFlushToZero | kDenormalsAreZero), plain)
        << orthographic;
  }
}

TEST(FloatEnvironment, SubnormalGeometryDependsOnFlushToZero) {
  const uint64_t plain = DigestUnder(TinyJob(false), 0);
  EXPECT_NE(DigestUnder(TinyJob(false), kFlushToZero | kDenormalsAreZero), plain);
}

#if !defined(_WIN32)
// A host of its own for the stack measurement, so that nothing but the job entry and these
// services runs on the measured stack: malloc behind the allocator, the runtime's rotation.
std::atomic<int32_t> gNextIndex{0};
int32_t gIndexCount = 0;
thread_local void* tChainHead = nullptr;

extern "C" uint8_t NextRange(void*, int32_t, int32_t* begin, int32_t* end) {
  const int32_t first = gNextIndex.fetch_add(1);
  if (first >= gIndexCount) return 0;
  *begin = first;
  *end = first + 1;
  return 1;
}
extern "C" void* TakeBlock(int64_t size, int32_t, int32_t, int64_t, int64_t) {
  return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}
extern "C" void GiveBack(void* block, int32_t) {
  std::free(block);
}
extern "C" void FillHandle(SafetyHandle* handle) {
  handle->words[0] = 1;
}
extern "C" uint8_t AnswerZero(SafetyHandle*) {
  return 0;
}
extern "C" void Ignore(SafetyHandle*) {}
extern "C" uint8_t NotPatched() {
  return 0;
}
extern "C" void Rotation(float4x4* matrix, float4* rotation) {
  *rotation = runtime::RotationOfMatrix(*matrix);
}
extern "C" void Stop(const char*, const char*) {
  std::abort();
}
extern "C" void* ResolveForStack(const char* name) {
  const struct {
    const char* name;
    void* address;
  } services[] = {
      {FOOTPRINT_SERVICE_HOST_ABORT, reinterpret_cast<void*>(&Stop)},
      {FOOTPRINT_SERVICE_GET_WORK_RANGE, reinterpret_cast<void*>(&NextRange)},
      {FOOTPRINT_SERVICE_IS_DEFAULT_VALUE, reinterpret_cast<void*>(&AnswerZero)},
      {FOOTPRINT_SERVICE_FREE, reinterpret_cast<void*>(&GiveBack)},
      {FOOTPRINT_SERVICE_GET_ROTATION, reinterpret_cast<void*>(&Rotation)},
      {FOOTPRINT_SERVICE_ALLOCATE, reinterpret_cast<void*>(&TakeBlock)},
      {FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED, reinterpret_cast<void*>(&NotPatched)},
      {FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE, reinterpret_cast<void*>(&AnswerZero)},
      {FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE, reinterpret_cast<void*>(&FillHandle)},
      {FOOTPRINT_SERVICE_RELEASE, reinterpret_cast<void*>(&Ignore)},
  };
  for (const auto& service : services) {
    if (std::strcmp(name, service.name) == 0) return service.address;
  }
  return nullptr;
}
extern "C" void** StackChainSlot() {
  return &tChainHead;
}

struct StackRun {
  JobEntryFn entry;
  FootprintJob* job;
  const unsigned char* stackLow;  // the lowest address of the thread's stack
  size_t used;
};

constexpr size_t kStackBytes = 1 << 20;
constexpr unsigned char kPaint = 0xa5;

// Runs on a stack painted with kPaint: the deepest byte below this frame that lost its paint
// shows how far the job call reached.
extern "C" void* RunOnPaintedStack(void* argument) {
  auto* run = static_cast<StackRun*>(argument);
  volatile unsigned char mark = 0;
  run->entry(run->job, nullptr, nullptr, nullptr, 0);
  const unsigned char* low = run->stackLow;
  size_t untouched = 0;
  while (low[untouched] == kPaint) ++untouched;
  run->used = static_cast<size_t>(&mark - low) - untouched;
  return nullptr;
}

// The stack one job-entry call uses on x86-64 Linux, services included, for the busy jobs of
// both projections: measured, printed for docs/host-guide.md, and held below a bound that leaves
// room for the compiler's changes of mind.
TEST(JobStack, OneCallUsesAFewKilobytes) {
  std::string error;
  void* library = runtime::OpenLibrary(FOOTPRINT_LIBRARY_PATH, error);
  ASSERT_NE(library, nullptr) << error;
  auto initialize = reinterpret_cast<InitializeFn>(
      runtime::LibrarySymbol(library, FOOTPRINT_EXPORT_INITIALIZE, error));
  auto setupExtra = reinterpret_cast<SetupExtraFn>(
      runtime::LibrarySymbol(library, FOOTPRINT_EXPORT_SETUP_EXTRA, error));
  auto entry =
      reinterpret_cast<JobEntryFn>(runtime::LibrarySymbol(library, FOOTPRINT_EXPORT_JOB, error));
  ASSERT_TRUE(initialize && setupExtra && entry) << error;
  initialize(&ResolveForStack);
  setupExtra(&StackChainSlot);

  for (const bool orthographic : {false, true}) {
    DigestJob r = MakeGoldenJob(orthographic);
    gIndexCount = 2 * r.job.itemsPerView;
    gNextIndex = 0;
    std::vector<unsigned char> stack(kStackBytes, kPaint);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack.data(), stack.size());
    StackRun run{entry, &r.job, stack.data(), 0};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &RunOnPaintedStack, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(SpanDigest(r.spans), orthographic ? 0x2919f894fe56d1c3ull : 0xd7204633103c2087ull);
    std::printf("%s job: %zu bytes of stack below the job-entry call\n",
                orthographic ? "orthographic" : "perspective", run.used);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers give every frame room of their own; the bound is for the shipped build.
    EXPECT_LT(run.used, size_t{16384});
#endif
  }
  runtime::CloseLibrary(library);
}
#endif

}  // namespace
}  // namespace footprint::testing
