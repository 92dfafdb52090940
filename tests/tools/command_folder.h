// A fresh folder for each test that runs the footprint command, removed afterwards, and a way to
// run the built command in it through the shell. The command's standard output and error are
// kept in files beside the folder, not in it, so that the folder holds exactly what the test and
// the command put there.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace footprint::tools {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path of a scene file in examples/.
inline std::string Example(const char* name) {
  return std::string(FOOTPRINT_SOURCE_DIR) + "/examples/" + name;
}

class CommandFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "footprint-command-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    dir_ = base_ + "/work";
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Quoted(const std::string& name) const { return "'" + Path(name) + "'"; }

  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // Runs the command with `args` (shell words) in the folder, standard input read from `input`;
  // returns its exit status and keeps what it wrote in out_ and err_.
  int Run(const std::string& args, const std::string& input = "/dev/null") {
    const std::string command = "cd '" + dir_ + "' && '" + FOOTPRINT_COMMAND + "' " + args +
                                " > '" + base_ + "/stdout' 2> '" + base_ + "/stderr' < '" + input +
                                "'";
    const int raw = std::system(command.c_str());
    out_ = ReadText(base_ + "/stdout");
    err_ = ReadText(base_ + "/stderr");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Every name in the folder.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(d);
    }
    return names;
  }

  std::string base_;  // the test's own temporary folder: the command's output, and dir_
  std::string dir_;   // where the command runs
  std::string out_;
  std::string err_;
};

}  // namespace footprint::tools
