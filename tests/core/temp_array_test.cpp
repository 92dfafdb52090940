#include "core/temp_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "footprint/footprint.h"
#include "host/abort_frame.h"
#include "support/fake_host.h"

namespace footprint {
namespace {

using testing::Call;
using testing::FakeHost;

TEST(AllocateTemp, TakesAZeroFilledBlockWithATempHandle) {
  FakeHost host;
  ArrayDescriptor a = AllocateTemp(8, 12);

  ASSERT_EQ(host.Kinds(), (std::vector<Call>{Call::kAllocate, Call::kGetTempMemoryHandle,
                                             Call::kAreHandlesPatched}));
  const testing::HostCall& allocate = host.calls[0];
  EXPECT_EQ(allocate.size, 96);
  EXPECT_EQ(allocate.alignment, 4);
  EXPECT_EQ(allocate.label, 2);
  EXPECT_EQ(allocate.extra0, 0);
  EXPECT_EQ(allocate.extra1, 0);
  EXPECT_TRUE(host.handlesZeroedOnEntry);

  EXPECT_EQ(a.buffer, allocate.block);
  EXPECT_EQ(a.length, 8);
  EXPECT_EQ(a.minIndex, 0);
  EXPECT_EQ(a.maxIndex, 7);
  EXPECT_EQ(a.padding0, 0);
  EXPECT_EQ(a.safety, FakeHost::IssuedHandle(0));
  EXPECT_EQ(a.allocator, 2);
  EXPECT_EQ(a.padding1, 0);
  const std::vector<unsigned char> zeros(96, 0);
  EXPECT_EQ(std::memcmp(a.buffer, zeros.data(), 96), 0);
  Dispose(a);
}

TEST(AllocateTemp, AsksForAnEmptyBlockToo) {
  for (bool nullForEmpty : {false, true}) {
    FakeHost host;
    host.nullForEmpty = nullForEmpty;
    ArrayDescriptor a = AllocateTemp(0, 8);
    EXPECT_EQ(host.Only(Call::kAllocate).at(0).size, 0);
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.maxIndex, -1);
    EXPECT_EQ(a.allocator, 2);
    EXPECT_EQ(a.buffer == nullptr, nullForEmpty);

    // A null empty block costs only the default-value query when given back.
    host.calls.clear();
    Dispose(a);
    if (nullForEmpty) {
      EXPECT_EQ(host.Kinds(), std::vector<Call>{Call::kIsDefaultValue});
    } else {
      EXPECT_EQ(host.Only(Call::kFree).size(), 1u);
    }
    EXPECT_TRUE(host.live.empty());
  }
}

TEST(Dispose, GivesBlockAndHandleBackAndClearsTheDescriptor) {
  FakeHost host;
  ArrayDescriptor a = AllocateTemp(4, 8);
  void* block = a.buffer;
  host.calls.clear();
  Dispose(a);

  ASSERT_EQ(host.Kinds(), (std::vector<Call>{Call::kIsDefaultValue, Call::kIsTempMemoryHandle,
                                             Call::kRelease, Call::kFree}));
  // The default-value query sees the descriptor's own handle; the others get copies.
  EXPECT_EQ(host.calls[0].where, &a.safety);
  EXPECT_EQ(host.calls[0].handle, FakeHost::IssuedHandle(0));
  EXPECT_NE(host.calls[1].where, &a.safety);
  EXPECT_EQ(host.calls[1].handle, FakeHost::IssuedHandle(0));
  EXPECT_NE(host.calls[2].where, &a.safety);
  EXPECT_EQ(host.calls[2].handle, FakeHost::IssuedHandle(0));
  EXPECT_EQ(host.calls[3].block, block);
  EXPECT_EQ(host.calls[3].label, 2);

  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.allocator, 0);
  EXPECT_EQ(a.length, 4);
  EXPECT_EQ(a.maxIndex, 3);
  EXPECT_TRUE(host.live.empty());

  // A second dispose only asks about the handle.
  host.calls.clear();
  Dispose(a);
  EXPECT_EQ(host.Kinds(), std::vector<Call>{Call::kIsDefaultValue});
}

// The host reports whether a handle is a temporary-memory one in bit 0 of its answer; such a
// handle is released with the head of a freshly fetched handle and its own tail.
TEST(Dispose, RefreshesTheHeadOfATempMemoryHandle) {
  for (uint8_t answer : {uint8_t{1}, uint8_t{0xff}, uint8_t{2}}) {
    FakeHost host;
    host.tempHandleAnswer = answer;
    ArrayDescriptor a = AllocateTemp(2, 8);
    host.calls.clear();
    Dispose(a);

    const bool refresh = (answer & 1) != 0;
    std::vector<Call> expected{Call::kIsDefaultValue, Call::kIsTempMemoryHandle};
    if (refresh) expected.push_back(Call::kGetTempMemoryHandle);
    expected.push_back(Call::kRelease);
    expected.push_back(Call::kFree);
    ASSERT_EQ(host.Kinds(), expected) << int{answer};

    const SafetyHandle old = FakeHost::IssuedHandle(0);
    const SafetyHandle fresh = FakeHost::IssuedHandle(1);
    const SafetyHandle released =
        refresh ? SafetyHandle{{fresh.words[0], fresh.words[1], fresh.words[2], old.words[3]}}
                : old;
    EXPECT_EQ(host.Only(Call::kRelease).at(0).handle, released) << int{answer};
    EXPECT_EQ(a.safety, released) << int{answer};
    EXPECT_TRUE(host.handlesZeroedOnEntry);
  }
}

// Labels the library never sets: 1 and below are cleared without freeing, 2 to 63 freed under
// their own label, 0 and 64 upwards refused.
TEST(Dispose, ActsOnTheAllocatorLabel) {
  struct Case {
    int32_t label;
    std::vector<Call> calls;
    const char* abortMessage;
  };
  const Case cases[] = {
      {1, {}, nullptr},
      {-5, {Call::kIsDefaultValue}, nullptr},
      {63,
       {Call::kIsDefaultValue, Call::kIsTempMemoryHandle, Call::kRelease, Call::kFree},
       nullptr},
      {0, {Call::kIsDefaultValue, Call::kAbort}, names::kDisposeInvalidAllocator},
      {64, {Call::kIsDefaultValue, Call::kAbort}, names::kDisposeCustomAllocator},
      {100000, {Call::kIsDefaultValue, Call::kAbort}, names::kDisposeCustomAllocator},
  };
  for (const Case& c : cases) {
    FakeHost host;
    ArrayDescriptor a = AllocateTemp(3, 4);
    void* block = a.buffer;
    a.allocator = c.label;
    host.calls.clear();

    const bool aborted = host.Aborts([&] { Dispose(a); });
    EXPECT_EQ(host.Kinds(), c.calls) << c.label;
    EXPECT_EQ(aborted, c.abortMessage != nullptr) << c.label;
    if (aborted) {
      EXPECT_EQ(host.abortType, names::kInvalidOperation);
      EXPECT_EQ(host.abortMessage, c.abortMessage);
      EXPECT_EQ(a.buffer, block);  // nothing is given back
      continue;
    }
    EXPECT_EQ(a.buffer, nullptr) << c.label;
    if (c.label == 63) {
      EXPECT_EQ(host.Only(Call::kFree).at(0).label, 63);
      EXPECT_EQ(a.allocator, 0);
    } else {
      EXPECT_EQ(a.allocator, c.label);
      EXPECT_EQ(host.live.count(block), 1u);  // the fake frees it at the end
    }
  }
}

// The aborts travel the library's own abort path: the trampoline puts the thread's chain head
// back to what it held before the job entry linked its frame, then hands both strings on.
class AbortPath : public ::testing::Test {
 protected:
  void SetUp() override {
    gSlot = &slotValue_;
    gHost.frameChainGetter = &Slot;
    gHost.abort = &AbortTrampoline;
    gHost.hostAbort = &FakeHost::JumpBack;
  }

  // Links a frame as the job entry does and runs f, which must abort.
  template <typename F>
  void RunInJob(F&& f) {
    void** slot = gHost.frameChainGetter();
    AbortFrame frame{};
    frame.previous = *slot;
    *slot = &frame;
    EXPECT_TRUE(host_.Aborts(f));
  }

  static void** Slot() { return gSlot; }

  FakeHost host_;  // restores gHost, the entries set above included
  int hostFrame_ = 0;
  void* slotValue_ = &hostFrame_;
  static inline void** gSlot = nullptr;
};

TEST_F(AbortPath, DisposeAbortsReachTheHostWithTheChainRestored) {
  struct Case {
    int32_t label;
    const char* message;
  };
  for (const Case c :
       {Case{0, names::kDisposeInvalidAllocator}, Case{64, names::kDisposeCustomAllocator}}) {
    ArrayDescriptor a = AllocateTemp(1, 4);
    a.allocator = c.label;
    RunInJob([&] { Dispose(a); });
    EXPECT_EQ(host_.abortType, FOOTPRINT_ABORT_INVALID_OPERATION);
    EXPECT_EQ(host_.abortMessage, c.message);
    EXPECT_EQ(slotValue_, &hostFrame_);
  }
}

// A null answer to a non-empty request gives back what is held, newest first, and aborts
// instead of writing through the null block.
TEST_F(AbortPath, NoMemoryForANonEmptyArrayAborts) {
  host_.nullAtAllocation = 2;
  ArrayDescriptor first = AllocateTemp(8, 12);
  ArrayDescriptor second = AllocateTemp(32, 8);
  ArrayDescriptor* held[] = {&first, &second};
  void* firstBlock = first.buffer;
  void* secondBlock = second.buffer;
  host_.calls.clear();

  RunInJob([&] { AllocateTempOrAbort(5, 8, held, 2); });
  EXPECT_EQ(host_.abortType, FOOTPRINT_ABORT_OUT_OF_MEMORY);
  EXPECT_EQ(host_.abortMessage, FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY);
  EXPECT_EQ(slotValue_, &hostFrame_);
  EXPECT_TRUE(host_.live.empty());

  const std::vector<Call> expected{
      Call::kAllocate,       Call::kGetTempMemoryHandle, Call::kAreHandlesPatched,
      Call::kIsDefaultValue,  // the failed array: no block, nothing more to give back
      Call::kIsDefaultValue, Call::kIsTempMemoryHandle,  Call::kRelease,           Call::kFree,
      Call::kIsDefaultValue, Call::kIsTempMemoryHandle,  Call::kRelease,           Call::kFree,
      Call::kAbort};
  EXPECT_EQ(host_.Kinds(), expected);
  const std::vector<testing::HostCall> frees = host_.Only(Call::kFree);
  EXPECT_EQ(frees.at(0).block, secondBlock);
  EXPECT_EQ(frees.at(1).block, firstBlock);
}

TEST(AllocateTempOrAbort, AcceptsNoMemoryForAnEmptyArray) {
  FakeHost host;
  host.nullForEmpty = true;
  ArrayDescriptor a{};
  EXPECT_FALSE(host.Aborts([&] { a = AllocateTempOrAbort(0, 8, nullptr, 0); }));
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.allocator, 2);
  EXPECT_EQ(host.Only(Call::kAbort).size(), 0u);
}

}  // namespace
}  // namespace footprint
