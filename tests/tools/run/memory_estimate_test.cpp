// The memory the command estimates before a run against the most it holds resident, on the
// example street and on street scenes of 60 000 and a million items, with and without lists and
// clusters.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/check/pinned_random.h"
#include "tools/command_folder.h"

namespace footprint::tools {
namespace {

using nlohmann::json;

// A scene file of `items` lights and boxes scattered along the demo's street, under its camera
// with `views` views: spheres, cones of every width and unrotated boxes, of the sizes of street
// lights and crates.
void WriteStreetScene(const std::string& path, int items, int views) {
  PinnedRandom random(static_cast<uint32_t>(items));
  const auto unit = [&] { return random.Uniform(-1.0f, 1.0f); };
  const auto choice = [&] { return random.Uniform(0.0f, 1.0f); };
  const json demo = json::parse(ReadText(Example("demo.json")));
  json camera = demo["camera"];
  camera["views"] =
      json(std::vector<json>(camera["views"].begin(), camera["views"].begin() + views));
  std::ofstream out(path);
  out << R"({"camera": )" << camera.dump() << R"(, "lights": [)";
  std::string boxes;
  bool firstLight = true;
  for (int n = 0; n < items; ++n) {
    char text[256];
    const float3 p = random.Point({-60, 0, -200}, {60, 12, -2});
    const float x = p.x, y = p.y, z = p.z, k = choice();
    if (k < 0.8f) {
      if (k < 0.45f) {
        std::snprintf(text, sizeof text,
                      R"({"kind": "sphere", "position": [%g, %g, %g], "range": %g})", x, y, z,
                      0.3 + 2.7 * choice());
      } else {
        std::snprintf(text, sizeof text,
                      R"({"kind": "cone", "position": [%g, %g, %g], "forward": [%g, -1, %g], )"
                      R"("range": %g, "coneAngle": %g})",
                      x, y, z, unit(), unit(), 0.5 + 3.5 * choice(), 20.0 + 100.0 * choice());
      }
      out << (firstLight ? "" : ", ") << text;
      firstLight = false;
    } else {
      std::snprintf(text, sizeof text, R"({"center": [%g, %g, %g], "halfSize": [%g, %g, %g]})", x,
                    y, z, 0.2 + 1.8 * choice(), 0.2 + 1.8 * choice(), 0.2 + 1.8 * choice());
      boxes += (boxes.empty() ? "" : ", ") + std::string(text);
    }
  }
  out << R"(], "boxes": [)" << boxes << "]}";
}

// The command run as a child process: its standard output and the most memory it held resident
// (in bytes), from the kernel's account of the child once it has ended.
struct ChildRun {
  int status = -1;
  std::string out;
  uint64_t peakBytes = 0;
};

ChildRun RunChild(const std::string& args, const std::string& outPath) {
  ChildRun run;
  const std::string command =
      "exec '" + std::string(FOOTPRINT_COMMAND) + "' " + args + " > '" + outPath + "' 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.peakBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB
  }
  run.out = ReadText(outPath);
  return run;
}

// The estimate the command makes before any job runs, from its summary.
uint64_t EstimateOf(const std::string& out) {
  const std::string mark = "estimated before the run (";
  const size_t at = out.find(mark);
  return at == std::string::npos ? 0 : std::stoull(out.substr(at + mark.size()));
}

class RunMemory : public CommandFolder {};

// The estimate counts everything the run will hold, the lists and the slices' runs included, so
// it lies at or above the peak of the process's resident memory, and it is close enough to be
// worth a limit: at most a quarter above. Large scenes take a few seconds each.
TEST_F(RunMemory, EstimateLiesAtMostAQuarterAboveThePeak) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's shadow memory and quarantine are part of the child's resident set, and the
  // estimate rightly knows nothing of them.
  GTEST_SKIP() << "resident memory under a sanitizer is not the command's own";
#endif
  WriteStreetScene(Path("60k.json"), 60000, 2);
  WriteStreetScene(Path("1m.json"), 1000000, 1);
  const std::string scenes[] = {Example("demo.json"), Path("60k.json"), Path("1m.json")};
  const std::string modes[] = {"", " --lists '" + Path("lists.json") + "'",
                               " --lists '" + Path("lists.json") + "' --clusters 16"};
  for (const std::string& scene : scenes) {
    for (const std::string& mode : modes) {
      SCOPED_TRACE(scene + mode);
      const ChildRun run = RunChild("run '" + scene + "'" + mode, Path("out.txt"));
      ASSERT_EQ(run.status, 0) << run.out;
      const uint64_t estimate = EstimateOf(run.out);
      ASSERT_GT(run.peakBytes, 0u);
      EXPECT_GE(estimate, run.peakBytes) << run.out;
      EXPECT_LE(static_cast<double>(estimate), 1.25 * static_cast<double>(run.peakBytes))
          << run.out;
      std::printf("%s%s: estimate %llu, peak %llu (%.3f)\n", scene.c_str(), mode.c_str(),
                  static_cast<unsigned long long>(estimate),
                  static_cast<unsigned long long>(run.peakBytes),
                  static_cast<double>(estimate) / static_cast<double>(run.peakBytes));
    }
  }
}

}  // namespace
}  // namespace footprint::tools
