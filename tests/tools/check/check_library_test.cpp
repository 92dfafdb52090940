// footprint check-library on the build's own library, on a library that computes other spans,
// under a profile of other names, and with a profile it cannot read.
#include <gtest/gtest.h>

#include <string>

#include "tools/command_folder.h"

namespace footprint::tools {
namespace {

class CheckLibrary : public CommandFolder {
 protected:
  int Check(const std::string& library, const std::string& more = "") {
    return Run("check-library '" + library + "' " + more);
  }
  // The lines of standard output that start with `prefix`.
  int Lines(const std::string& prefix) const {
    int n = 0;
    for (size_t at = 0; at < out_.size(); at = out_.find('\n', at) + 1) {
      if (out_.compare(at, prefix.size(), prefix) == 0) ++n;
      if (out_.find('\n', at) == std::string::npos) break;
    }
    return n;
  }
};

TEST_F(CheckLibrary, TheBuildsOwnLibraryPassesEveryCheck) {
  EXPECT_EQ(Check(FOOTPRINT_LIBRARY_PATH), 0) << out_ << err_;
  EXPECT_EQ(Lines("ok   "), 6) << out_;
  EXPECT_EQ(Lines("FAIL "), 0) << out_;
}

// The scripted library has the real boundary around a driver that computes no footprints.
TEST_F(CheckLibrary, OtherSpansFailTheGoldenChecks) {
  EXPECT_EQ(Check(FOOTPRINT_SCRIPTED_LIBRARY_PATH), 1) << out_ << err_;
  EXPECT_EQ(Lines("ok   exports"), 1) << out_;
  EXPECT_EQ(Lines("ok   resolver"), 1) << out_;
  EXPECT_EQ(Lines("FAIL golden perspective"), 1) << out_;
  EXPECT_EQ(Lines("FAIL golden orthographic"), 1) << out_;
}

TEST_F(CheckLibrary, OtherNamesFindNoExport) {
  const std::string profile = std::string(FOOTPRINT_SOURCE_DIR) + "/tests/host/other_names.h";
  EXPECT_EQ(Check(FOOTPRINT_LIBRARY_PATH, "--names '" + profile + "'"), 1) << out_ << err_;
  EXPECT_NE(out_.find("FAIL exports: missing 'other_job_entry.v2', '_Other.Init'"),
            std::string::npos)
      << out_;
}

TEST_F(CheckLibrary, AnUnreadableOrBrokenProfileIsBadInput) {
  EXPECT_EQ(Check(FOOTPRINT_LIBRARY_PATH, "--names '" + Path("none.h") + "'"), 2);
  { std::ofstream(Path("bad.h")) << "#define FOOTPRINT_EXPORT_JOB \"job\"\n"; }
  EXPECT_EQ(Check(FOOTPRINT_LIBRARY_PATH, "--names '" + Path("bad.h") + "'"), 2);
  EXPECT_NE(err_.find("bad.h: FOOTPRINT_EXPORT_INITIALIZE is not defined"), std::string::npos)
      << err_;
}

}  // namespace
}  // namespace footprint::tools
