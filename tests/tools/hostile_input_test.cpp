// The footprint command under hostile input: malformed and oversized scenes, outputs that name
// odd files, runs too large for memory, and interruption. Each case checks the exit status, the
// message, that no file (temporary or partial) is left behind and that existing files are as
// they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/command_folder.h"
#include "tools/output/output_file.h"

extern char** environ;

namespace footprint::tools {
namespace {

const std::string kCamera =
    R"("camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                  "screen": [144, 144], "tile": [9, 16], "views": [{"position": [0, 0, 0]}]})";
const std::string kSphere = R"({"kind": "sphere", "position": [0, 0, -5], "range": 1})";

std::string Scene(const std::string& lights) {
  return "{" + kCamera + ", \"lights\": [" + lights + "]}";
}

class Hostile : public CommandFolder {};

// Scenes and option lists the command must refuse with status 2, a message naming the fault,
// and nothing written: two existing outputs keep their contents and no other file appears.
TEST_F(Hostile, RefusedInputsLeaveEverythingAsItWas) {
  const std::string deep(100000, '[');
  const std::string deepEnd(100000, ']');
  std::string lights2;
  for (int n = 0; n < 8200; ++n) lights2 += (n ? "," : "") + kSphere;
  const struct {
    const char* name;
    std::string scene;  // written to scene.json; empty: no scene file
    std::string args;   // after "run scene.json"
    const char* expected;
  } cases[] = {
      {"deep at the top", deep + deepEnd, "", "nested more than 64 levels"},
      {"deep in the description", "{\"description\": " + deep + deepEnd + "}", "",
       "at /description/0/0/"},
      {"deep in a light", Scene(R"({"kind": "sphere", "position": )" + deep + deepEnd + "}"), "",
       "at /lights/0/position/0/"},
      {"deep in the screen", "{\"camera\": {\"screen\": " + deep + deepEnd + "}}", "",
       "at /camera/screen/0/"},
      {"huge unknown key", "{\"" + std::string(1 << 20, 'k') + "\": 1}", "",
       "(1048576 characters): unknown field"},
      {"number beyond double",
       "{" + kCamera.substr(0, kCamera.find("100")) + "1e400" +
           kCamera.substr(kCamera.find("100") + 3) + "}",
       "", "at /camera/far: the number 1e400 is too large"},
      {"range beyond the lights' domain",
       Scene(R"({"kind": "sphere", "position": [0, 0, -5], "range": 2e9})"), "",
       "at /lights/0/range: lights[0].range must be between 0 and 1e9"},
      {"400-digit integer",
       Scene(R"({"kind": "sphere", "position": [0, 0, -5], "range": )" + std::string(400, '9') +
             "}"),
       "", "at /lights/0/range: the number 9999"},
      {"duplicate key",
       Scene(R"({"kind": "sphere", "position": [0, 0, -5], "range": 1, "range": 2})"), "",
       "at /lights/0/range: the key \"range\" appears twice in one object, first with number 1 "
       "and then with number 2"},
      {"NUL byte", Scene(kSphere) + std::string(1, '\0') + "{", "", "a NUL byte at byte"},
      {"syntax error", Scene(kSphere).substr(0, 60), "", "not valid JSON"},
      {"misspelt option", Scene(kSphere), "--pgn out.png",
       "unknown option --pgn; did you mean --png?"},
      {"spans extension", Scene(kSphere), "--spans out.txt",
       "expected a file name ending in .json or .csv"},
      {"picture extension", Scene(kSphere), "--png out.jpg", "expected a file name ending in .png"},
      {"same file twice", Scene(kSphere), "--spans same.json --png same.json",
       "name the same file"},
      {"same file, two spellings", Scene(kSphere), "--spans same.json --lists ./same.json",
       "name the same file"},
      {"folder missing", Scene(kSphere), "--png no-such-folder/out.png", "cannot write"},
      {"output is a folder", Scene(kSphere), "--spans sub.json", "Is a directory"},
      {"bad memory limit", Scene(kSphere), "--memory-limit lots", "expected a size such as"},
      // An empty name or size is not the option left out.
      {"empty spans name", Scene(kSphere), "--spans ''",
       "--spans: an empty value; expected a file name"},
      {"empty picture name", Scene(kSphere), "--png ''",
       "--png: an empty value; expected a file name"},
      {"empty lists name", Scene(kSphere), "--lists ''",
       "--lists: an empty value; expected a file name"},
      {"empty library name", Scene(kSphere), "--library ''",
       "--library: an empty value; expected a file name"},
      {"empty memory limit", Scene(kSphere), "--memory-limit ''",
       "--memory-limit: an empty value; expected a size"},
      // Numbers are decimal: no octal, no hexadecimal.
      {"hexadecimal clusters", Scene(kSphere), "--clusters 0x10",
       "--clusters: 0x10: expected a decimal integer"},
      {"hexadecimal threads", Scene(kSphere), "--threads 0x2",
       "--threads: 0x2: expected a decimal integer"},
      // An output never replaces an input, whatever name leads to it.
      {"lists over the scene", Scene(kSphere), "--lists scene.json",
       "--lists scene.json is the scene file scene.json; an output may not replace an input"},
      {"spans over the scene", Scene(kSphere), "--spans scene.json",
       "--spans scene.json is the scene file scene.json"},
      {"spans over a hard link to the scene", Scene(kSphere), "--spans hard.json",
       "--spans hard.json is the scene file scene.json"},
      {"picture over a symbolic link to the scene", Scene(kSphere), "--png picture.png",
       "--png picture.png is the scene file scene.json"},
      {"spans over the library", Scene(kSphere), "--library library.json --spans library.json",
       "--spans library.json is the job library library.json"},
      // Names and descriptions count in the memory a run needs.
      {"a name over the limit",
       Scene(R"({"kind": "sphere", "position": [0, 0, -5], "range": 1, "name": ")" +
             std::string(2 << 20, 'n') + "\"}"),
       "--memory-limit 1M", "items alone take about"},
      {"a description over the limit",
       "{\"description\": \"" + std::string(2 << 20, 'd') + "\", " + Scene(kSphere).substr(1),
       "--memory-limit 1M", "the run would need about"},
      // 1 column, 32767 rows: 32768 span elements per item and view, 128 KiB each.
      {"over a given limit",
       R"({"camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                      "screen": [1, 32767], "tile": [1, 1], "views": [{"position": [0, 0, 0]}]},
           "lights": [)" +
           kSphere + "," + kSphere + "]}",
       "--memory-limit 200K", "(spans 256 KiB, "},
      // Two views of 8200 such items: 2.0 GiB of spans, past the default limit.
      {"over the default limit",
       R"({"camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                      "screen": [1, 32767], "tile": [1, 1],
                      "views": [{"position": [0, 0, 0]}, {"position": [1, 0, 0]}]},
           "lights": [)" +
           lights2 + "]}",
       "", "(spans 2.0 GiB, "},
      // 8200 lights with their records take more than 1 MiB: refused while the lights are read,
      // before the unfinished end of the file is reached.
      {"over the limit while reading",
       "{\"lights\": [" + lights2 + ", {\"kind\": ", "--memory-limit 1M", "items alone take about"},
  };
  mkdir(Path("sub.json").c_str(), 0755);
  WriteFile("scene.json", "");
  WriteFile("library.json", "not a library");
  ASSERT_EQ(link(Path("scene.json").c_str(), Path("hard.json").c_str()), 0);
  ASSERT_EQ(symlink("scene.json", Path("picture.png").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("scene.json", c.scene);
    WriteFile("keep.json", "old spans");
    WriteFile("keep.png", "old picture");
    const std::set<std::string> before = Files();
    std::string args = "run scene.json " + c.args;
    if (c.args.find("--spans") == std::string::npos) args += " --spans keep.json";
    if (c.args.find("--png") == std::string::npos) args += " --png keep.png";
    EXPECT_EQ(Run(args), 2) << err_;
    EXPECT_NE(err_.find(c.expected), std::string::npos) << err_.substr(0, 400);
    EXPECT_EQ(err_.rfind("footprint: error: ", 0), 0u) << err_.substr(0, 400);
    EXPECT_LT(err_.size(), 600u) << "the message quotes too much";
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadText(Path("keep.json")), "old spans");
    EXPECT_EQ(ReadText(Path("keep.png")), "old picture");
    EXPECT_EQ(ReadText(Path("scene.json")), c.scene);
    EXPECT_EQ(ReadText(Path("library.json")), "not a library");
  }
}

// Standard input's file is an input too.
TEST_F(Hostile, AnOutputNeverReplacesTheSceneReadFromStandardInput) {
  WriteFile("scene.json", Scene(kSphere));
  EXPECT_EQ(Run("run - --spans scene.json", Path("scene.json")), 2);
  EXPECT_NE(err_.find("--spans scene.json is the scene file read from standard input; an output "
                      "may not replace an input"),
            std::string::npos)
      << err_;
  EXPECT_EQ(ReadText(Path("scene.json")), Scene(kSphere));
  EXPECT_EQ(Files(), (std::set<std::string>{"scene.json"}));
}

// Numbers with leading zeros are the decimal numbers they look like.
TEST_F(Hostile, NumbersAreDecimal) {
  std::string lights;
  for (int n = 0; n < 11; ++n) lights += (n ? "," : "") + kSphere;
  WriteFile("scene.json", Scene(lights));
  const struct {
    const char* args;
    const char* expected;
  } cases[] = {
      {"run scene.json --clusters 016", "1 view x 16 depth slices"},
      {"run scene.json --clusters 010 --lists lists.json", "1 view x 10 depth slices"},
      {"run scene.json --threads 02", "2 threads"},
      {"show scene.json --item 010", "view 0, item 10: light 10"},
      {"show scene.json --item 08 --view 00", "view 0, item 8: light 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), 0) << err_;
    EXPECT_NE(out_.find(c.expected), std::string::npos) << out_;
  }
}

// An output that names an existing pipe through /dev/stdout or the process's descriptors is
// written into the pipe.
TEST_F(Hostile, StandardOutputAsAnOutputWritesIntoThePipe) {
  WriteFile("scene.json", Scene(kSphere));
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const std::string piped = base_ + "/piped";
    const int raw = std::system(("cd '" + dir_ + "' && '" + FOOTPRINT_COMMAND +
                                 "' run scene.json --quiet --spans " + name + " 2> '" + base_ +
                                 "/stderr' | cat > '" + piped + "'")
                                    .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    EXPECT_EQ(ReadText(base_ + "/stderr"), "");
    const std::string text = ReadText(piped);
    EXPECT_NE(text.find("\"blocks\""), std::string::npos) << text;
    EXPECT_NE(text.find("spans written to " + std::string(name)), std::string::npos) << text;
    EXPECT_EQ(Files(), (std::set<std::string>{"scene.json"}));
  }
}

// A name as long as a file system allows is written like any other: no file beside it (the
// temporary, the kept copy of a file it replaces) takes a longer name.
TEST_F(Hostile, TheLongestNamesAreWritten) {
  WriteFile("scene.json", Scene(kSphere));
  const std::string stem(250, 'n');
  const std::string spans = stem + ".json", png = stem.substr(4) + ".png",
                    lists = stem.substr(1) + ".json";
  ASSERT_EQ(spans.size(), 255u);
  for (int pass = 0; pass < 2; ++pass) {  // the second pass replaces the files of the first
    SCOPED_TRACE(pass);
    EXPECT_EQ(Run("run scene.json --spans " + spans + " --png " + png + " --lists " + lists), 0)
        << err_;
    EXPECT_EQ(Files(), (std::set<std::string>{"scene.json", spans, png, lists}));
  }
  EXPECT_NE(ReadText(Path(spans)).find("\"blocks\""), std::string::npos);
}

TEST_F(Hostile, ScenesThatAreNotFiles) {
  EXPECT_EQ(Run("run " + Quoted("")), 2);
  EXPECT_NE(err_.find("is a folder; expected a JSON file"), std::string::npos) << err_;
  EXPECT_EQ(Run("run missing.json"), 2);
  EXPECT_NE(err_.find("missing.json: cannot open: No such file or directory"), std::string::npos)
      << err_;
  // "-" is standard input.
  WriteFile("scene.json", Scene(kSphere));
  EXPECT_EQ(Run("run - --spans s.json", Path("scene.json")), 0) << err_;
  EXPECT_NE(out_.find("scene: (standard input)"), std::string::npos) << out_;
  EXPECT_NE(out_.find("items: 1 sphere, 0 cones, 0 lights of other kinds, 0 boxes"),
            std::string::npos)
      << out_;
}

TEST_F(Hostile, RunWritesOnlyWhatIsAsked) {
  WriteFile("scene.json", Scene(kSphere));
  const std::set<std::string> before = Files();
  ASSERT_EQ(Run("run scene.json"), 0) << err_;
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(out_.find("written"), std::string::npos) << out_;
}

TEST_F(Hostile, NamesAppearInShowAndSpanFiles) {
  WriteFile("scene.json",
            "{" + kCamera + R"(, "lights": [{"name": "porch, \"left\"", "kind": "sphere",
                                              "position": [0, 0, -5], "range": 1}],
                                  "boxes": [{"name": "crate", "center": [0, 0, -6],
                                             "halfSize": [1, 1, 1]}]})");
  ASSERT_EQ(Run("show scene.json --item 1"), 0) << err_;
  EXPECT_NE(out_.find("box 0 \"crate\" at"), std::string::npos) << out_;
  ASSERT_EQ(Run("run scene.json --spans s.json"), 0) << err_;
  EXPECT_NE(ReadText(Path("s.json")).find(R"("kind":"sphere","name":"porch, \"left\"")"),
            std::string::npos);
  ASSERT_EQ(Run("run scene.json --spans s.CSV"), 0) << err_;
  EXPECT_NE(ReadText(Path("s.CSV")).find(",\"porch, \"\"left\"\"\"\n"), std::string::npos)
      << ReadText(Path("s.CSV"));
}

// What an output name already stands for is respected: a link is written through, a file
// keeps its permission bits, a pipe is written into and stays a pipe, a full device reports
// the real error.
TEST_F(Hostile, OutputsRespectWhatTheyName) {
  WriteFile("scene.json", Scene(kSphere));
  WriteFile("real.json", "old");
  chmod(Path("real.json").c_str(), 0640);
  ASSERT_EQ(symlink("real.json", Path("link.json").c_str()), 0);
  ASSERT_EQ(Run("run scene.json --spans link.json"), 0) << err_;
  struct stat s {};
  ASSERT_EQ(lstat(Path("link.json").c_str(), &s), 0);
  EXPECT_TRUE(S_ISLNK(s.st_mode));
  ASSERT_EQ(stat(Path("real.json").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 07777, 0640u);
  EXPECT_NE(ReadText(Path("real.json")).find("\"blocks\""), std::string::npos);

  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  std::string piped;
  std::thread reader([&] { piped = ReadText(Path("pipe")); });
  EXPECT_EQ(Run("run scene.json --spans pipe"), 0) << err_;
  reader.join();
  EXPECT_NE(piped.find("\"blocks\""), std::string::npos);
  ASSERT_EQ(lstat(Path("pipe").c_str(), &s), 0);
  EXPECT_TRUE(S_ISFIFO(s.st_mode));

  if (access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(Run("run scene.json --spans /dev/full"), 2);
    EXPECT_NE(err_.find("cannot write /dev/full: No space left on device"), std::string::npos)
        << err_;
  }
  if (geteuid() != 0) {
    WriteFile("locked.json", "old");
    chmod(Path("locked.json").c_str(), 0444);
    EXPECT_EQ(Run("run scene.json --spans locked.json"), 2);
    EXPECT_NE(err_.find("Permission denied"), std::string::npos) << err_;
    EXPECT_EQ(ReadText(Path("locked.json")), "old");
  }
}

// A signal that ends the run while an output is being written removes its temporary file, and
// the run still ends by that signal. The picture goes to a pipe that nobody reads, so the run
// waits there, after the spans' temporary file is written.
TEST_F(Hostile, EverySignalThatEndsARunRemovesTemporaryFiles) {
  // Some of these signals dump core by default; the folder must hold only what the run left.
  const rlimit noCore{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  WriteFile("scene.json", Scene(kSphere));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  const std::string scene = Path("scene.json"), spans = Path("s.json"), pipe = Path("pipe");
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGUSR1, SIGUSR2,
                     SIGALRM, SIGVTALRM, SIGPROF, SIGRTMIN, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    const char* argv[] = {FOOTPRINT_COMMAND, "run",        scene.c_str(), "--spans", spans.c_str(),
                          "--png",           pipe.c_str(), "--quiet",     nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(
        posix_spawn(&pid, FOOTPRINT_COMMAND, &actions, nullptr, const_cast<char**>(argv), environ),
        0);
    posix_spawn_file_actions_destroy(&actions);
    bool temporary = false;
    for (int n = 0; n < 3000 && !temporary; ++n) {
      for (const std::string& name : Files())
        temporary = temporary || name.rfind(".s.json.tmp", 0) == 0;
      if (!temporary) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(temporary) << "the run never wrote its spans";
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Files(), (std::set<std::string>{"pipe", "scene.json"}));
  }
}

// The same, with the signals the system itself sends: SIGPIPE when the reader of a pipe given as
// an output leaves early, SIGXFSZ when an output grows past the file size limit.
TEST_F(Hostile, ARunEndedByItsOwnWritesRemovesTemporaryFiles) {
  // A 1000 x 1000 grid with a few large lights: the spans file is far larger than a pipe holds.
  std::string lights;
  for (int n = 0; n < 8; ++n) {
    lights += std::string(n ? "," : "") + R"({"kind": "sphere", "position": [)" +
              std::to_string(n - 4) + R"(, 0, -5], "range": 3})";
  }
  WriteFile("scene.json",
            R"({"camera": {"projection": "perspective", "fov": 90, "near": 0.1, "far": 100,
                           "screen": [1000, 1000], "tile": [1, 1],
                           "views": [{"position": [0, 0, 0]}]}, "lights": [)" +
                lights + "]}");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  std::thread reader([&] {
    // Takes a few bytes and leaves.
    const int fd = open(Path("pipe").c_str(), O_RDONLY);
    char some[16];
    EXPECT_GT(read(fd, some, sizeof some), 0);
    close(fd);
  });
  EXPECT_EQ(Run("run scene.json --quiet --png p.png --spans pipe"), 128 + SIGPIPE) << err_;
  reader.join();
  EXPECT_EQ(Files(), (std::set<std::string>{"pipe", "scene.json"}));

  EXPECT_EQ(Run("run scene.json --quiet --png p.png --spans s.json > /dev/null; ulimit -c 0; "
                "ulimit -f 16; " +
                std::string("'") + FOOTPRINT_COMMAND + "' run scene.json --quiet --spans t.json"),
            128 + SIGXFSZ)
      << err_;
  EXPECT_EQ(Files(), (std::set<std::string>{"pipe", "scene.json", "p.png", "s.json"}));
}

ino_t Inode(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// Outputs committed together appear together: when the last one cannot be renamed into place
// (its name was taken by a folder after it was checked), the new file that came before it is
// removed and the file that was replaced comes back, the same file as before, and no
// temporary or kept copy is left.
TEST_F(Hostile, AFailedRenameTakesBackTheOutputsBeforeIt) {
  WriteFile("b.json", "old b");
  const ino_t before = Inode(Path("b.json"));
  {
    OutputFile a(Path("a.json")), b(Path("b.json")), c(Path("c.json"));
    a.Write("new a");
    b.Write("new b");
    c.Write("new c");
    ASSERT_EQ(mkdir(Path("c.json").c_str(), 0755), 0);
    WriteFile("c.json/inside", "");
    try {
      CommitTogether({&a, &b, &c});
      ADD_FAILURE() << "committed over a folder";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("cannot write " + Path("c.json")), std::string::npos)
          << e.what();
    }
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"b.json", "c.json"}));
  EXPECT_EQ(ReadText(Path("b.json")), "old b");
  EXPECT_EQ(Inode(Path("b.json")), before);
}

TEST_F(Hostile, OutputsCommittedTogetherLeaveNothingElse) {
  WriteFile("b.json", "old b");
  OutputFile a(Path("a.json")), b(Path("b.json"));
  a.Write("new a");
  b.Write("new b");
  CommitTogether({&a, &b});
  EXPECT_EQ(Files(), (std::set<std::string>{"a.json", "b.json"}));
  EXPECT_EQ(ReadText(Path("a.json")), "new a");
  EXPECT_EQ(ReadText(Path("b.json")), "new b");
}

// A copy of the command finds the library beside itself, and says where it looked when the
// library is nowhere.
TEST_F(Hostile, ACopiedCommandFindsItsLibrary) {
  WriteFile("scene.json", Scene(kSphere));
  mkdir(Path("bin").c_str(), 0755);
  const std::string copy = Path("bin/footprint");
  ASSERT_EQ(std::system(("cp '" + std::string(FOOTPRINT_COMMAND) + "' '" + copy + "'").c_str()), 0);
  const std::string run = "'" + copy + "' run scene.json > out.txt 2> err.txt";
  int raw = std::system(("cd '" + dir_ + "' && " + run).c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(ReadText(Path("err.txt"))
                .find("cannot find the job library libfootprint.so; looked in " +
                      Path("bin/libfootprint.so")),
            std::string::npos)
      << ReadText(Path("err.txt"));
  ASSERT_EQ(std::system(("cp '" + std::string(FOOTPRINT_LIBRARY_PATH) + "' '" +
                         Path("bin/libfootprint.so") + "'")
                            .c_str()),
            0);
  raw = std::system(("cd '" + dir_ + "' && " + run).c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadText(Path("err.txt"));
}

}  // namespace
}  // namespace footprint::tools
