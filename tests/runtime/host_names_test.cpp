// The host's names as the runtime holds them: the build's own set, profiles read from files
// under the build's rules, and a library looked up and served under the names it was built with.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "footprint/runtime.h"

namespace footprint::runtime {
namespace {

const std::string kOtherNames = std::string(FOOTPRINT_SOURCE_DIR) + "/tests/host/other_names.h";

bool SameNames(const HostNames& a, const HostNames& b) {
  return a.Exports() == b.Exports() && a.services == b.services &&
         a.invalidOperation == b.invalidOperation &&
         a.disposeInvalidAllocator == b.disposeInvalidAllocator &&
         a.disposeCustomAllocator == b.disposeCustomAllocator && a.outOfMemory == b.outOfMemory &&
         a.tempAllocatorNoMemory == b.tempAllocatorNoMemory;
}

TEST(HostNames, TheBuildsProfileReadsAsTheCompiledNames) {
  EXPECT_TRUE(SameNames(ReadHostNames(FOOTPRINT_HOST_NAMES_PROFILE), CompiledHostNames()));
  EXPECT_FALSE(SameNames(ReadHostNames(kOtherNames), CompiledHostNames()));
  EXPECT_EQ(ReadHostNames(kOtherNames).services.front(), "Other::Abort [host]");
}

// The profile reader refuses what the build refuses, naming file, line and macro.
TEST(HostNames, ABrokenProfileIsRefusedWithItsLineAndMacro) {
  const std::string path = ::testing::TempDir() + "host_names_test_profile.h";
  std::string good;
  {
    std::ifstream in(FOOTPRINT_HOST_NAMES_PROFILE);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct Case {
    const char* appended;  // a line added at the end of the build's profile
    const char* expected;
  };
  for (const Case& c : {
           Case{"#define FOOTPRINT_SERVICE_FREE \"Again\"",
                "FOOTPRINT_SERVICE_FREE is defined again"},
           Case{"#define FOOTPRINT_SERVICE_RESIZE \"R\"", "is not one of the host's names"},
           Case{"int x;", "expected a line of the form"},
       }) {
    std::ofstream(path) << good << c.appended << "\n";
    try {
      ReadHostNames(path);
      ADD_FAILURE() << c.appended << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(path + ":"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  std::ofstream(path) << "#define FOOTPRINT_EXPORT_JOB \"a\\\"b\"\n";
  EXPECT_THROW(ReadHostNames(path), std::invalid_argument);
  std::remove(path.c_str());
  EXPECT_THROW(ReadHostNames(path), std::runtime_error);
}

TEST(HostNames, ALibraryBuiltWithOtherNamesIsRefusedByTheExportItLacks) {
  RuntimeOptions options;
  options.names = std::make_shared<HostNames>(ReadHostNames(kOtherNames));
  try {
    Runtime runtime(FOOTPRINT_LIBRARY_PATH, options);
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("lacks the export '_Other.Init'"), std::string::npos)
        << e.what();
  }
}

TEST(HostNames, AProbeSeesTheResolverAskedInOrder) {
  const LibraryProbe probe = ProbeJobLibrary(FOOTPRINT_LIBRARY_PATH, CompiledHostNames());
  EXPECT_TRUE(probe.missingExports.empty());
  EXPECT_EQ(probe.resolved, CompiledHostNames().services);
  EXPECT_TRUE(probe.setupReturnedAbort);
  // A runtime loading it afterwards sets it up afresh and runs it.
  Runtime runtime(FOOTPRINT_LIBRARY_PATH);
  EXPECT_THROW(ProbeJobLibrary(FOOTPRINT_LIBRARY_PATH, CompiledHostNames()), std::logic_error);
  Scene scene;
  scene.camera.views.push_back(View{});
  scene.boxes.push_back(Box{{0, 0, -5}});
  EXPECT_TRUE(runtime.RunScene(scene).ok());
}

}  // namespace
}  // namespace footprint::runtime
