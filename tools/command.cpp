/*
 * Supplies the steps that subcommands share: declaring the common options, checking output files,
 * limiting memory, reading a scene and running it on the job library. A command declares its
 * options first, and the text of the memory limit is parsed only when a limit is needed. A scene
 * then goes from ReadScene to LoadAndRun, or to LoadRuntime and RunOn separately. Problems are
 * thrown as a Failure whose code separates bad input from a failed run.
 */
#include "tools/command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "tools/run/library_path.h"
#include "tools/scene/input_error.h"
#include "tools/scene/json_reader.h"

namespace footprint::tools {

// Checks that the text is an optional sign followed by digits and rewrites it in place, without a
// plus sign or leading zeros, so that no later conversion can take a leading 0 for an octal
// prefix. "+007" becomes "7", "-000" becomes "-0", and "0x10" is refused.
CLI::Validator Decimal() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const size_t digits = value[0] == '-' || value[0] == '+' ? 1 : 0;
        // An empty text and a lone sign both end here, as no digits follow. Reading value[0] of an
        // empty string is allowed and gives a null character.
        if (value.size() == digits ||
            !std::all_of(value.begin() + static_cast<ptrdiff_t>(digits), value.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
          return Shorten(value) + ": expected a decimal integer";
        }
        const size_t first = value.find_first_not_of('0', digits);
        value = (value[0] == '-' ? "-" : "") +
                (first == std::string::npos ? std::string("0") : value.substr(first));
        return {};
      },
      "");
}

CLI::Validator NonEmpty(const std::string& expected) {
  return CLI::Validator(
      [expected](std::string& value) -> std::string {
        // For a CLI11 validator an empty result means the value is accepted. The expected text is
        // captured by value, as the validator outlives this call.
        return value.empty() ? "an empty value; expected " + expected : "";
      },
      "");
}

void AddCommonOptions(CLI::App* command, Options& options) {
  // The transform runs before the range check, so the range sees the rewritten number: "008" is
  // checked as 8.
  command->add_option("--threads", options.threads, "worker threads of the runtime")
      ->transform(Decimal())
      ->check(CLI::Range(1, 256));
  command
      ->add_option("--library", options.library,
                   "the job library (default: libfootprint.so beside this program, in "
                   "../lib beside it, or in the installed library folder)")
      ->check(NonEmpty("a file name"));
  // Only emptiness is refused here; MemoryLimit parses the size later and reports a malformed one.
  command
      ->add_option("--memory-limit", options.memoryLimit,
                   "refuse a run that would need more memory than this, e.g. 8G or 512M "
                   "(default 2G)")
      ->check(NonEmpty("a size such as 4G, 512M or a number of bytes"));
  command->add_flag("--quiet", options.quiet,
                    "no progress report on standard error (it is shown only on a terminal, "
                    "for runs longer than a second)");
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  // Without this test a suffix longer than s would start the comparison before the beginning of s.
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      // tolower is undefined for negative values other than EOF, and a plain char
                      // may be negative for bytes above 127.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

std::unique_ptr<OutputFile> ResolveOutput(const std::string& path) {
  try {
    return std::make_unique<OutputFile>(path);
  } catch (const std::runtime_error& e) {
    // Turns the constructor's error into bad input, so a path that cannot be used is reported as
    // the user's mistake.
    throw Failure{kBadInput, e.what()};
  }
}

void CheckExtension(const OutputFile& file, const std::string& option,
                    std::initializer_list<const char*> extensions) {
  // Direct outputs are exempt from the rule on names.
  if (file.direct()) return;
  std::string list;
  for (const char* extension : extensions) {
    if (EndsWithNoCase(file.path(), extension)) return;
    // Collects the endings refused so far for the message, as in ".a or .b". A match returns
    // before the list is needed.
    list += list.empty() ? "" : " or ";
    list += extension;
  }
  throw Failure{kBadInput, option + " " + file.path() + ": expected a file name ending in " + list};
}

// An empty scenePath means there is no scene file to compare with, and "-" means standard input,
// which is compared by its descriptor because it has no name. The library is compared when the
// options name one.
void CheckNotAnInput(const OutputFile& file, const std::string& option,
                     const std::string& scenePath, const Options& options) {
  const std::string what = option + " " + file.path();
  const std::string rule = "; an output may not replace an input";
  if (scenePath == "-" && file.Replaces(STDIN_FILENO)) {
    throw Failure{kBadInput, what + " is the scene file read from standard input" + rule};
  }
  if (!scenePath.empty() && scenePath != "-" && file.Replaces(scenePath)) {
    throw Failure{kBadInput, what + " is the scene file " + scenePath + rule};
  }
  if (!options.library.empty() && file.Replaces(options.library)) {
    throw Failure{kBadInput, what + " is the job library " + options.library + rule};
  }
}

uint64_t MemoryLimit(const Options& options) {
  // Empty means that the option was not given, since AddCommonOptions refuses an empty value on
  // the command line.
  if (options.memoryLimit.empty()) return kDefaultMemoryLimit;
  uint64_t limit = 0;
  if (!ParseByteSize(options.memoryLimit, limit)) {
    throw Failure{kBadInput, "--memory-limit " + Shorten(options.memoryLimit) +
                                 ": expected a size such as 4G, 512M or a number of bytes"};
  }
  return limit;
}

void CheckMemory(const MemoryEstimate& estimate, const Options& options) {
  const uint64_t limit = MemoryLimit(options);
  // An estimate exactly equal to the limit is accepted.
  if (estimate.Total() > limit) throw Failure{kBadInput, DescribeRefusal(estimate, limit)};
}

void CheckReport(const runtime::RunReport& report, const std::string& refused,
                 const std::string& run) {
  // Tested ahead of the general case so that a refusal counts as bad input rather than as a failed
  // run.
  if (report.status == runtime::RunStatus::Refused) {
    throw Failure{kBadInput, "the runtime refused " + refused + ": " + report.message};
  }
  if (!report.ok()) {
    // Builds "run failed (status): abort type: message", leaving out whichever of the last two is
    // empty.
    std::string message = run + " failed (" + runtime::ToString(report.status) + ")";
    if (!report.abortType.empty()) message += ": " + report.abortType;
    if (!report.message.empty()) message += ": " + report.message;
    throw Failure{kRunFailed, message};
  }
}

// The estimate made once the scene is read could only be larger than that of the items read so
// far, so a scene far too large is refused without being read (and held) whole.
runtime::ValidScene ReadScene(const std::string& path, SceneLabels* labels, const Options& options,
                              Progress& progress) {
  // Worked out before the file is opened, so a malformed limit is reported without reading
  // anything.
  const uint64_t limit = MemoryLimit(options);
  progress.Phase("reading the scene", 0, "MB", 1 << 20);
  // Declared outside the callback so that one tally serves all its calls during the reading.
  LabelTally labelBytes;
  try {
    return ReadSceneFile(
        path, labels,
        [&](uint64_t done, uint64_t total) {
          // The phase starts without a total; it is announced again with one when the reader
          // reports it.
          if (total > 0)
            progress.Phase("reading the scene", static_cast<int64_t>(total), "MB", 1 << 20);
          progress.Set(static_cast<int64_t>(done));
        },
        [&](const runtime::Scene& read) {
          const uint64_t bytes = SceneRecordBytes(read.lights.size(), read.boxes.size()) +
                                 (labels != nullptr ? labelBytes.Count(*labels) : 0);
          if (bytes > limit) {
            // Throwing from the callback is what cuts the reading short.
            throw Failure{kBadInput, DescribeReadingRefusal(read.lights.size() + read.boxes.size(),
                                                            bytes, limit)};
          }
        });
  } catch (const InputError& e) {
    throw Failure{kBadInput, e.what()};
  }
}

std::unique_ptr<runtime::Runtime> LoadRuntime(const Options& options) {
  try {
    // The search is inside the try block too, so a std::runtime_error from it is reported like one
    // from loading: as a failed run, not as bad input.
    const std::string library = options.library.empty() ? FindLibrary() : options.library;
    runtime::RuntimeOptions ro;
    ro.threads = options.threads;
    return std::make_unique<runtime::Runtime>(library, ro);
  } catch (const std::runtime_error& e) {
    throw Failure{kRunFailed, e.what()};
  }
}

runtime::SceneResult RunOn(runtime::Runtime& rt, const runtime::ValidScene& scene,
                           Progress& progress) {
  progress.Phase("running the job");
  runtime::SceneResult result = rt.RunScene(scene);
  // Throws unless the report is ok, so callers only receive results of runs that succeeded.
  CheckReport(result.report, "the scene", "the run");
  return result;
}

runtime::SceneResult LoadAndRun(const Options& options, const runtime::ValidScene& scene,
                                Progress& progress, std::unique_ptr<runtime::Runtime>* keep) {
  std::unique_ptr<runtime::Runtime> rt = LoadRuntime(options);
  runtime::SceneResult result = RunOn(*rt, scene, progress);
  // Handed over only after a successful run; if loading or running throws, *keep is left as it
  // was. With a null keep the runtime is destroyed on return.
  if (keep != nullptr) *keep = std::move(rt);
  return result;
}

std::vector<std::string> ItemNames(const SceneLabels& labels, const runtime::Scene& scene) {
  std::vector<std::string> names = labels.lights;
  // Pads or cuts the light names to the number of lights, so that box k is found at index lights +
  // k. With 3 lights, one label and a box named "b", the list is the label, two empty names, then
  // "b" at index 3. Box names are not padded, so the list can be shorter than the number of items.
  names.resize(scene.lights.size());
  names.insert(names.end(), labels.boxes.begin(), labels.boxes.end());
  return names;
}

}  // namespace footprint::tools
