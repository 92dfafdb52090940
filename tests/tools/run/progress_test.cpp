// The progress report through a terminal: a run that takes longer than a second shows its phase
// on standard error when that is a terminal, and nothing with --quiet or when it is not. The
// run is held at its picture, which goes to a pipe the test opens only when it has seen what it
// waits for (or after a second and a half), so the timing does not depend on the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/command_folder.h"

extern char** environ;

namespace footprint::tools {
namespace {

using Clock = std::chrono::steady_clock;

class ProgressReport : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "footprint-progress-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(Path("scene.json")) << R"({"camera": {"projection": "perspective", "fov": 90,
      "near": 0.1, "far": 100, "screen": [144, 144], "tile": [9, 16],
      "views": [{"position": [0, 0, 0]}]},
      "lights": [{"kind": "sphere", "position": [0, 0, -5], "range": 1}]})";
    ASSERT_EQ(mkfifo(Path("picture.png").c_str(), 0644), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs the scene with its picture going to the pipe and standard error going to a terminal
  // (or to a file), and returns what standard error received. The pipe is opened once
  // standard error shows `awaited`, or after 1.5 s when `awaited` is empty.
  std::string RunHeld(bool terminal, bool quiet, const std::string& awaited) {
    int master = -1, slave = -1;
    if (terminal) {
      EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    } else {
      slave = open(Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const std::string scene = Path("scene.json"), picture = Path("picture.png");
    std::vector<const char*> argv = {FOOTPRINT_COMMAND, "run", scene.c_str(), "--png",
                                     picture.c_str()};
    if (quiet) argv.push_back("--quiet");
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, Path("out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    if (master >= 0) posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, FOOTPRINT_COMMAND, &actions, nullptr,
                          const_cast<char**>(argv.data()), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);

    std::string seen;
    // Reads what the terminal has, waiting up to `ms`; false once the child has closed it.
    auto drain = [&](int ms) {
      if (master < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
      }
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return true;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;  // EIO: the child's side is closed
      seen.append(buffer, static_cast<size_t>(n));
      return true;
    };
    const auto start = Clock::now();
    const auto limit = awaited.empty() ? std::chrono::milliseconds(1500) : std::chrono::seconds(30);
    while (Clock::now() - start < limit) {
      if (!awaited.empty() && seen.find(awaited) != std::string::npos) break;
      drain(50);
    }
    // Let the run finish: read the picture, then the rest of the terminal.
    std::thread reader([&] { ReadText(Path("picture.png")); });
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) drain(50);
    while (master >= 0 && drain(0)) {
    }
    // Should the run have ended without opening the pipe, release the reader.
    const int writer = open(Path("picture.png").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    reader.join();
    if (master >= 0) close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_NE(ReadText(Path("out.txt")).find("picture written to"), std::string::npos);
    return terminal ? seen : ReadText(Path("err.txt"));
  }

  std::string dir_;
};

TEST_F(ProgressReport, ShowsThePhaseOnATerminal) {
  const std::string seen = RunHeld(true, false, "writing the picture, ");
  // The line names the phase and the time since the start, and is wiped at the end.
  EXPECT_TRUE(
      std::regex_search(seen, std::regex("\rwriting the picture, [0-9]+\\.[0-9] s\x1b\\[K")))
      << seen;
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
}

TEST_F(ProgressReport, ShowsNothingWhenQuiet) {
  EXPECT_EQ(RunHeld(true, true, ""), "");
}

TEST_F(ProgressReport, ShowsNothingWhenNotATerminal) {
  EXPECT_EQ(RunHeld(false, false, ""), "");
}

}  // namespace
}  // namespace footprint::tools
