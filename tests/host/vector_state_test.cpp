// What only the Windows x64 form can get wrong: xmm6..xmm15 are callee-saved there, so the job
// entry must hand them back unchanged on return, and on an abort the host's abort function must
// start with the values they held when the job entry was called. And a Windows host leaves the
// library by unwinding, so every frame between its abort and its call into the job entry must be
// described by unwind data that leads back to that call with its registers as they were.
//
// The host here is a test host with assembly at both ends (vector_state_stubs_win64.S): it puts
// known values in every callee-saved register right before the call into the job entry, and its
// abort function records xmm6..xmm15 before any compiled code runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "runtime/platform.h"
#include "runtime/scripted_ops.h"
#include "support/reference_job.h"
#include "tools/check/pinned_random.h"

namespace footprint {

extern "C" {

// The callee-saved registers of Windows x64, in the order the stubs store them.
struct RegisterState {
  uint64_t xmm[10][2];  // xmm6 .. xmm15
  uint64_t gpr[8];      // rbx, rbp, rsi, rdi, r12, r13, r14, r15
};

void CallJobEntryWithState(JobEntryFn entry, FootprintJob* job, void* ranges,
                           const RegisterState* before, RegisterState* after);
void HostAbortStub(const char* exceptionType, const char* message);
extern const char JobEntryReturn[];  // the return address of the stub's call into the entry

// Written by the stubs.
RegisterState gVectorStateAtAbort;
void* gJobEntryCallRsp;

[[noreturn]] void HostAbortBody(const char* exceptionType, const char* message);
}

namespace {

using testing::ReferenceJob;

// ---------------------------------------------------------------------------------------------
// The test host's services
// ---------------------------------------------------------------------------------------------

struct HostState {
  int32_t rangesLeft = 1;  // GetWorkRange hands out [0, 1) once
  int32_t allocations = 0;
  int32_t failAllocationAt = 0;  // the n-th Allocate answers null (0: never)
  int sentinel = 0;              // the chain head's value before the call
  void* chainHead = nullptr;
  HMODULE library = nullptr;

  // Filled by the abort.
  bool aborted = false;
  std::string abortType;
  std::string abortMessage;
  void* chainHeadAtAbort = nullptr;
  // The unwind walk from the abort back to the host's call.
  bool walkReachedCall = false;
  std::string walkFault;
  int libraryFrames = 0;
  CONTEXT atCall{};
};

HostState* gState = nullptr;
std::jmp_buf gAbortJump;

extern "C" void** ChainSlot() {
  return &gState->chainHead;
}

extern "C" uint8_t GetWorkRange(void*, int32_t, int32_t* begin, int32_t* end) {
  if (gState->rangesLeft == 0) return 0;
  --gState->rangesLeft;
  *begin = 0;
  *end = 1;
  return 1;
}

extern "C" void* Allocate(int64_t size, int32_t, int32_t, int64_t, int64_t) {
  if (++gState->allocations == gState->failAllocationAt) return nullptr;
  return std::malloc(static_cast<size_t>(size > 0 ? size : 1));
}

extern "C" void Free(void* block, int32_t) {
  std::free(block);
}

extern "C" void GetTempMemoryHandle(SafetyHandle* handle) {
  handle->words[0] = 0x7e5a;
}

extern "C" uint8_t IsTempMemoryHandle(SafetyHandle* handle) {
  return handle->words[0] == 0x7e5a;
}

extern "C" void Release(SafetyHandle*) {}

extern "C" uint8_t IsDefaultValue(SafetyHandle*) {
  return 0;
}

extern "C" uint8_t AreHandlesPatched() {
  return 0;
}

// A fixed turn, so the box routine keeps a quaternion live across its host calls.
extern "C" void GetRotation(float4x4*, float4* rotation) {
  *rotation = {0.18257418f, 0.36514837f, 0.54772256f, 0.73029674f};
}

extern "C" void NeverCalled() {
  std::abort();
}

extern "C" void* Resolve(const char* name) {
  struct Entry {
    const char* name;
    void* address;
  };
  const Entry entries[] = {
      {FOOTPRINT_SERVICE_HOST_ABORT, reinterpret_cast<void*>(&HostAbortStub)},
      {FOOTPRINT_SERVICE_GET_WORK_RANGE, reinterpret_cast<void*>(&GetWorkRange)},
      {FOOTPRINT_SERVICE_IS_DEFAULT_VALUE, reinterpret_cast<void*>(&IsDefaultValue)},
      {FOOTPRINT_SERVICE_FREE, reinterpret_cast<void*>(&Free)},
      {FOOTPRINT_SERVICE_GET_ROTATION, reinterpret_cast<void*>(&GetRotation)},
      {FOOTPRINT_SERVICE_ALLOCATE, reinterpret_cast<void*>(&Allocate)},
      {FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED, reinterpret_cast<void*>(&AreHandlesPatched)},
      {FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE, reinterpret_cast<void*>(&IsTempMemoryHandle)},
      {FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE, reinterpret_cast<void*>(&GetTempMemoryHandle)},
      {FOOTPRINT_SERVICE_RELEASE, reinterpret_cast<void*>(&Release)},
  };
  for (const Entry& entry : entries) {
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  }
  return reinterpret_cast<void*>(&NeverCalled);
}

// Walks the unwind tables from here, inside the host's abort, back to the return address of the
// host's call into the job entry. Every frame on the way must have unwind data: a frame without
// it would be taken for a leaf, which only happens to work where nothing was pushed.
void WalkBackToTheCall(HostState& state) {
  CONTEXT context;
  RtlCaptureContext(&context);
  const auto callReturn = reinterpret_cast<DWORD64>(JobEntryReturn);
  for (int depth = 0; depth < 64; ++depth) {
    if (context.Rip == callReturn) {
      state.walkReachedCall = true;
      state.atCall = context;
      return;
    }
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) {
      char text[128];
      std::snprintf(text, sizeof text, "no unwind data for the frame at %p (depth %d)%s",
                    reinterpret_cast<void*>(context.Rip), depth,
                    imageBase == reinterpret_cast<DWORD64>(state.library) ? " in the library" : "");
      state.walkFault = text;
      return;
    }
    if (imageBase == reinterpret_cast<DWORD64>(state.library)) ++state.libraryFrames;
    void* handlerData = nullptr;
    DWORD64 establisherFrame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                     &establisherFrame, nullptr);
  }
  state.walkFault = "the walk did not reach the host's call within 64 frames";
}

}  // namespace

extern "C" void HostAbortBody(const char* exceptionType, const char* message) {
  HostState& state = *gState;
  state.aborted = true;
  state.abortType = exceptionType;
  state.abortMessage = message;
  state.chainHeadAtAbort = state.chainHead;
  WalkBackToTheCall(state);
  std::longjmp(gAbortJump, 1);
}

namespace {

// ---------------------------------------------------------------------------------------------
// The tests
// ---------------------------------------------------------------------------------------------

// Distinct, recognisable values for every callee-saved register.
RegisterState KnownValues(uint32_t seed) {
  tools::PinnedRandom random(seed);
  const auto value = [&] {
    const uint64_t high = random.Bits();
    return high << 32 | random.Bits();
  };
  RegisterState state{};
  for (auto& lanes : state.xmm) {
    lanes[0] = value();
    lanes[1] = value();
  }
  for (uint64_t& gpr : state.gpr) gpr = value();
  return state;
}

const char* const kGprNames[8] = {"rbx", "rbp", "rsi", "rdi", "r12", "r13", "r14", "r15"};

void ExpectVectorState(const RegisterState& expected, const RegisterState& actual,
                       const char* when) {
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(actual.xmm[r][0], expected.xmm[r][0]) << "xmm" << r + 6 << " low half " << when;
    EXPECT_EQ(actual.xmm[r][1], expected.xmm[r][1]) << "xmm" << r + 6 << " high half " << when;
  }
}

class VectorState : public ::testing::Test {
 protected:
  // Loads `path`, sets it up with the test host and calls its job entry once, through the stub,
  // with `before` in the callee-saved registers.
  void Run(const char* path, FootprintJob& job) {
    std::string error;
    void* handle = runtime::OpenLibrary(path, error);
    ASSERT_NE(handle, nullptr) << error;
    state_.library = static_cast<HMODULE>(handle);
    auto symbol = [&](const char* name) { return runtime::LibrarySymbol(handle, name, error); };
    auto initialize =
        reinterpret_cast<void (*)(NameResolverFn)>(symbol(FOOTPRINT_EXPORT_INITIALIZE));
    auto setupExtra =
        reinterpret_cast<HostAbortFn (*)(FrameChainGetterFn)>(symbol(FOOTPRINT_EXPORT_SETUP_EXTRA));
    auto entry = reinterpret_cast<JobEntryFn>(symbol(FOOTPRINT_EXPORT_JOB));
    ASSERT_TRUE(initialize && setupExtra && entry) << error;

    gState = &state_;
    initialize(&Resolve);
    setupExtra(&ChainSlot);
    state_.chainHead = &state_.sentinel;
    if (setjmp(gAbortJump) == 0) {
      CallJobEntryWithState(entry, &job, nullptr, &before_, &after_);
    }
    gState = nullptr;
    runtime::CloseLibrary(handle);
  }

  // On an abort: the strings arrived, the chain head was put back before the host's abort ran,
  // xmm6..xmm15 were restored, and the unwind tables lead back to the call with every
  // callee-saved register and the stack pointer as they were there.
  void ExpectCleanAbort(const char* type, const char* message) {
    ASSERT_TRUE(state_.aborted);
    EXPECT_EQ(state_.abortType, type);
    EXPECT_EQ(state_.abortMessage, message);
    EXPECT_EQ(state_.chainHeadAtAbort, &state_.sentinel);
    ExpectVectorState(before_, gVectorStateAtAbort, "when the host's abort was entered");

    ASSERT_TRUE(state_.walkReachedCall) << state_.walkFault;
    EXPECT_GE(state_.libraryFrames, 3);  // the entry, the trampoline's call, the aborting routine
    const CONTEXT& c = state_.atCall;
    EXPECT_EQ(reinterpret_cast<void*>(c.Rsp), gJobEntryCallRsp);
    const DWORD64 gprs[8] = {c.Rbx, c.Rbp, c.Rsi, c.Rdi, c.R12, c.R13, c.R14, c.R15};
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(gprs[r], before_.gpr[r]) << kGprNames[r] << " as unwound to the host's call";
    }
    const M128A* xmm = &c.Xmm6;
    for (int r = 0; r < 10; ++r) {
      EXPECT_EQ(static_cast<uint64_t>(xmm[r].Low), before_.xmm[r][0])
          << "xmm" << r + 6 << " as unwound to the host's call";
      EXPECT_EQ(static_cast<uint64_t>(xmm[r].High), before_.xmm[r][1])
          << "xmm" << r + 6 << " as unwound to the host's call";
    }
  }

  HostState state_;
  RegisterState before_ = KnownValues(20261213u);
  RegisterState after_{};
};

// One box seen from inside, turned by the host's rotation, so that every step of the box routine
// runs and keeps values in registers across its host calls.
ReferenceJob TurnedBox() {
  ReferenceJob r;
  BoxRecord box;
  std::memset(&box, 0, sizeof box);
  box.center = {0.3f, -0.2f, -6.0f};
  box.extents = {1.5f, 0.7f, 2.0f};
  box.localToWorld = testing::Identity();
  r.boxes.push_back(box);
  r.job.boxRotationFromMatrix = 1;
  r.Bind();
  return r;
}

TEST_F(VectorState, NormalReturnHandsBackEveryCalleeSavedRegister) {
  struct Case {
    const char* what;
    ReferenceJob job;
  };
  ReferenceJob cone;
  cone.lights.push_back(
      testing::MakeLight(kLightCone, {0.5f, 0.25f, -4.0f}, 3.0f, {0.3f, -0.2f, -1.0f}, 50.0f));
  cone.Bind();
  ReferenceJob orthographicSphere(true);
  orthographicSphere.lights.push_back(testing::MakeLight(kLightSphere, {0.1f, 0.2f, -3.0f}, 0.6f));
  orthographicSphere.Bind();
  Case cases[] = {{"box", TurnedBox()},
                  {"cone", std::move(cone)},
                  {"orthographic sphere", std::move(orthographicSphere)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    state_ = HostState{};
    Run(FOOTPRINT_LIBRARY_PATH, c.job.job);
    ASSERT_FALSE(state_.aborted) << state_.abortType << ": " << state_.abortMessage;
    EXPECT_NE(c.job.spans[0].first, kEmptyFirst);  // the item covered cells
    EXPECT_EQ(state_.chainHead, &state_.sentinel);
    ExpectVectorState(before_, after_, "after the job entry returned");
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(after_.gpr[r], before_.gpr[r]) << kGprNames[r] << " after the job entry returned";
    }
  }
}

// The box routine's third temporary array is refused, after the corners and the clipped outline
// have been worked out: the routine aborts from deep inside, with its own values in registers.
TEST_F(VectorState, AbortFromTheBoxRoutineRestoresTheEntryState) {
  ReferenceJob r = TurnedBox();
  state_.failAllocationAt = 3;
  Run(FOOTPRINT_LIBRARY_PATH, r.job);
  ExpectCleanAbort(names::kOutOfMemory, names::kTempAllocatorNoMemory);
}

// A box routine's Dispose of an array that another allocator owns aborts (scripted library: the
// real exports and abort path around scripted operations).
TEST_F(VectorState, AbortFromDisposeRestoresTheEntryState) {
  ReferenceJob r;
  r.lights.push_back(testing::MakeLight(testing::kOpDisposeCustom, {0, 0, 0}, 0.0f));
  r.Bind();
  Run(FOOTPRINT_SCRIPTED_LIBRARY_PATH, r.job);
  ExpectCleanAbort(names::kInvalidOperation, names::kDisposeCustomAllocator);
}

}  // namespace
}  // namespace footprint
