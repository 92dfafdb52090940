// The library's boundary as a host sees it: loaded as a shared library, set up through its
// exports and served by a scripted host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "footprint/footprint.h"
#include "runtime/platform.h"

namespace footprint {
namespace {

std::vector<std::string> gResolved;
thread_local void* gChainHead = nullptr;
void* gHeadSeenInRange = nullptr;
void* gPreviousSeenInRange = nullptr;
int gRangeCalls = 0;

extern "C" void** ChainSlot() {
  return &gChainHead;
}
extern "C" void HostAbortStub(const char*, const char*) {}
extern "C" uint8_t NoRange(void*, int32_t, int32_t*, int32_t*) {
  ++gRangeCalls;
  gHeadSeenInRange = gChainHead;
  gPreviousSeenInRange = *static_cast<void**>(gChainHead);  // the frame's first field
  return 0;
}

// Resolves each service to a distinct fake address, except the ones the tests call.
extern "C" void* Resolve(const char* name) {
  gResolved.emplace_back(name);
  if (std::strcmp(name, FOOTPRINT_SERVICE_HOST_ABORT) == 0) {
    return reinterpret_cast<void*>(&HostAbortStub);
  }
  if (std::strcmp(name, FOOTPRINT_SERVICE_GET_WORK_RANGE) == 0) {
    return reinterpret_cast<void*>(&NoRange);
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + gResolved.size()));
}

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    handle_ = runtime::OpenLibrary(FOOTPRINT_LIBRARY_PATH, error);
    ASSERT_NE(handle_, nullptr) << error;
    auto symbol = [&](const char* name) { return runtime::LibrarySymbol(handle_, name, error); };
    initialize_ = reinterpret_cast<InitializeFn>(symbol(FOOTPRINT_EXPORT_INITIALIZE));
    externals_ = reinterpret_cast<InitializeExternalsFn>(symbol(FOOTPRINT_EXPORT_EXTERNALS));
    statics_ = reinterpret_cast<InitializeStaticsFn>(symbol(FOOTPRINT_EXPORT_STATICS));
    setupExtra_ = reinterpret_cast<SetupExtraFn>(symbol(FOOTPRINT_EXPORT_SETUP_EXTRA));
    job_ = reinterpret_cast<JobEntryFn>(symbol(FOOTPRINT_EXPORT_JOB));
    ASSERT_TRUE(initialize_ && externals_ && statics_ && setupExtra_ && job_) << error;
    gResolved.clear();
  }
  void TearDown() override {
    if (handle_ != nullptr) runtime::CloseLibrary(handle_);
  }

  void* handle_ = nullptr;
  InitializeFn initialize_ = nullptr;
  InitializeExternalsFn externals_ = nullptr;
  InitializeStaticsFn statics_ = nullptr;
  SetupExtraFn setupExtra_ = nullptr;
  JobEntryFn job_ = nullptr;
};

TEST_F(Exports, InitializeResolvesTwelveNamesInOrder) {
  initialize_(&Resolve);
  const std::vector<std::string> expected(std::begin(names::kServiceNames),
                                          std::end(names::kServiceNames));
  EXPECT_EQ(gResolved, expected);
  EXPECT_EQ(gResolved.front(), FOOTPRINT_SERVICE_HOST_ABORT);
  EXPECT_EQ(gResolved.back(), FOOTPRINT_SERVICE_SET_NESTED_CONTAINER);

  gResolved.clear();
  externals_(&Resolve);  // the externals routine alone does the same
  EXPECT_EQ(gResolved, expected);
  statics_();  // does nothing, asks for nothing
  EXPECT_EQ(gResolved.size(), 12u);
}

TEST_F(Exports, SetupExtraReturnsTheResolvedAbort) {
  initialize_(&Resolve);
  EXPECT_EQ(setupExtra_(&ChainSlot), &HostAbortStub);
  // A fresh initialize puts the host's abort back, so the next setup returns it again.
  initialize_(&Resolve);
  EXPECT_EQ(setupExtra_(&ChainSlot), &HostAbortStub);
}

TEST_F(Exports, JobWithNoRangeLinksAndUnlinksItsFrameAndWritesNothing) {
  initialize_(&Resolve);
  setupExtra_(&ChainSlot);
  int sentinel = 0;
  gChainHead = &sentinel;

  FootprintJob job;
  std::memset(&job, 0x3c, sizeof job);
  const FootprintJob before = job;
  gRangeCalls = 0;
  job_(&job, nullptr, nullptr, nullptr, 0);

  EXPECT_EQ(gRangeCalls, 1);
  // During the call the head was a frame on the entry's stack whose first field is the old head.
  EXPECT_NE(gHeadSeenInRange, &sentinel);
  EXPECT_EQ(gPreviousSeenInRange, &sentinel);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(gHeadSeenInRange) % 16, 0u);
  EXPECT_EQ(gChainHead, &sentinel);
  EXPECT_EQ(std::memcmp(&before, &job, sizeof job), 0);
}

// The service table is one per loaded image: the same file loaded twice is one image, a copy of
// the file under another name is an image with a table of its own.
extern "C" void AbortOfA(const char*, const char*) {}
extern "C" void AbortOfB(const char*, const char*) {}
extern "C" void* ResolveA(const char* name) {
  return std::strcmp(name, FOOTPRINT_SERVICE_HOST_ABORT) == 0 ? reinterpret_cast<void*>(&AbortOfA)
                                                              : nullptr;
}
extern "C" void* ResolveB(const char* name) {
  return std::strcmp(name, FOOTPRINT_SERVICE_HOST_ABORT) == 0 ? reinterpret_cast<void*>(&AbortOfB)
                                                              : nullptr;
}

TEST(TwoLoads, ACopyOfTheFileHasATableOfItsOwn) {
  const std::string copy = ::testing::TempDir() + "footprint_copy_of_the_library";
  {
    std::ifstream in(FOOTPRINT_LIBRARY_PATH, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  std::string error;
  void* first = runtime::OpenLibrary(FOOTPRINT_LIBRARY_PATH, error);
  void* again = runtime::OpenLibrary(FOOTPRINT_LIBRARY_PATH, error);
  void* other = runtime::OpenLibrary(copy, error);
  ASSERT_TRUE(first && again && other) << error;
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  auto initialize = [&](void* image) {
    return reinterpret_cast<InitializeFn>(
        runtime::LibrarySymbol(image, FOOTPRINT_EXPORT_INITIALIZE, error));
  };
  auto setup = [&](void* image) {
    return reinterpret_cast<SetupExtraFn>(
        runtime::LibrarySymbol(image, FOOTPRINT_EXPORT_SETUP_EXTRA, error));
  };
  initialize(first)(&ResolveA);
  initialize(other)(&ResolveB);
  EXPECT_EQ(setup(other)(&ChainSlot), &AbortOfB);
  EXPECT_EQ(setup(first)(&ChainSlot), &AbortOfA);
  // The second handle of the same file reaches the table the first one set up: set-up again
  // would take the trampoline itself for the host's abort.
  EXPECT_NE(setup(again)(&ChainSlot), &AbortOfA);
  for (void* image : {first, again, other}) runtime::CloseLibrary(image);
  std::remove(copy.c_str());
}

}  // namespace
}  // namespace footprint
