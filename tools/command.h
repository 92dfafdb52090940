// What the subcommands of the footprint command share: exit statuses, the failure they throw,
// the options every subcommand takes, and the steps of a run they all go through (read the
// scene, check its memory, load the library and run it).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "tools/output/output_file.h"
#include "tools/run/memory_estimate.h"
#include "tools/run/progress.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

constexpr int kOk = 0;
constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

// A failure with the exit status it calls for.
struct Failure {
  int status;
  std::string message;
};

struct Options {
  std::string library;
  int threads = 1;
  std::string spans;
  std::string png;
  std::string lists;
  int clusters = 0;  // depth slices asked for with --clusters; 0: not asked for
  std::string memoryLimit;
  bool quiet = false;
};

// A subcommand as main sees it: its place among the command's options, and what it does once
// its options are parsed (its exit status, or a Failure thrown).
struct Subcommand {
  CLI::App* app = nullptr;
  std::function<int(Progress& progress)> run;
  const Options* options = nullptr;  // the subcommand's own, once parsed
};

Subcommand AddRunCommand(CLI::App& app);
Subcommand AddDemoCommand(CLI::App& app);
Subcommand AddShowCommand(CLI::App& app);
Subcommand AddCheckLibraryCommand(CLI::App& app);

// For an integer option: the value read as a decimal integer, leading zeros and all (CLI11
// would read "016" as octal 14 and "0x10" as 16); anything but an optional sign and digits is
// refused.
CLI::Validator Decimal();

// For an option naming a file or a size: an empty value is refused rather than taken for the
// option not given; `expected` says what the option takes ("a file name").
CLI::Validator NonEmpty(const std::string& expected);

// The options every subcommand takes: --threads, --library, --memory-limit, --quiet.
void AddCommonOptions(CLI::App* command, Options& options);

// A usage error in the command's own words, with a suggestion for a misspelt option or
// subcommand; returns kBadInput.
int ReportUsageError(CLI::App& app, const CLI::ParseError& error);

// Whether `s` ends in `suffix`, letters compared without regard to case.
bool EndsWithNoCase(const std::string& s, const std::string& suffix);

// The output file of `path`, a Failure with kBadInput when it cannot be written.
std::unique_ptr<OutputFile> ResolveOutput(const std::string& path);

// An output's name must end in one of `extensions` unless it is a device or pipe that already
// exists (/dev/null, a FIFO), which is written directly.
void CheckExtension(const OutputFile& file, const std::string& option,
                    std::initializer_list<const char*> extensions);

// Refuses an output that would replace an input: the scene file `scenePath` (standard input's
// file for "-"; "" when there is none) or the job library named by --library, however the
// output names it (the same name, a symbolic or a hard link).
void CheckNotAnInput(const OutputFile& file, const std::string& option,
                     const std::string& scenePath, const Options& options);

// --memory-limit in bytes (kDefaultMemoryLimit when not given).
uint64_t MemoryLimit(const Options& options);

// Refuses, before anything large is allocated, a run that would need more than the limit.
void CheckMemory(const MemoryEstimate& estimate, const Options& options);

// A refused run is bad input (status 2); any other failure is a failed run (status 1).
// `refused` names what was refused ("the scene"), `run` the run that failed ("the run").
void CheckReport(const runtime::RunReport& report, const std::string& refused,
                 const std::string& run);

// Reads and checks the scene, refusing it as soon as the items read so far need more than the
// memory limit.
runtime::ValidScene ReadScene(const std::string& path, SceneLabels* labels, const Options& options,
                              Progress& progress);

// Loads the job library into a runtime of --threads workers; a Failure with status 1 when it
// cannot be loaded.
std::unique_ptr<runtime::Runtime> LoadRuntime(const Options& options);

// Runs the scene on a loaded runtime; a failed run is a Failure with status 1.
runtime::SceneResult RunOn(runtime::Runtime& rt, const runtime::ValidScene& scene,
                           Progress& progress);

// Loads the library and runs the scene; a failed run is a Failure with status 1. The runtime
// is handed to `keep` when asked for, for further runs.
runtime::SceneResult LoadAndRun(const Options& options, const runtime::ValidScene& scene,
                                Progress& progress,
                                std::unique_ptr<runtime::Runtime>* keep = nullptr);

// The names of the scene's items, lights first, then boxes.
std::vector<std::string> ItemNames(const SceneLabels& labels, const runtime::Scene& scene);

}  // namespace footprint::tools
