// footprint check-library LIB [--names PROFILE]: what an integrator runs on a build of the job
// library before an engine loads it. One line per check; exit status 0 only when all hold.
//
//   exports    the five export names of the profile are there
//   resolver   initialize asks for the twelve service names once each, in the profile's order
//   set-up     set-up hands back the abort function the resolver gave
//   golden     the two golden jobs give the digests this build pins (spans to the bit), on one
//              and on two workers
//   abort      a failing allocation ends the job in the out-of-memory abort with the profile's
//              strings, and the frame chain comes back as it was
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/check/golden_jobs.h"
#include "tools/command.h"

namespace footprint::tools {

namespace {

struct CheckLine {
  bool ok;
  std::string what;
};

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "'" : ", '") + name + "'";
  return text;
}

std::string Hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

std::vector<CheckLine> CheckBoundary(const std::string& path, const runtime::HostNames& names,
                                     bool& loadable) {
  std::vector<CheckLine> lines;
  const runtime::LibraryProbe probe = runtime::ProbeJobLibrary(path, names);
  loadable = probe.missingExports.empty();
  if (!loadable) {
    lines.push_back({false, "exports: missing " + Join(probe.missingExports)});
    lines.push_back({false, "resolver: not run, the library lacks exports"});
    lines.push_back({false, "set-up: not run, the library lacks exports"});
    return lines;
  }
  lines.push_back({true, "exports: the five names are there"});
  if (probe.resolved == names.services) {
    lines.push_back({true, "resolver: asked for the twelve services once each, in order"});
  } else {
    lines.push_back({false, "resolver: asked for " + Join(probe.resolved) + "; expected " +
                                Join(names.services)});
  }
  lines.push_back({probe.setupReturnedAbort, probe.setupReturnedAbort
                                                 ? "set-up: handed back the resolved abort"
                                                 : "set-up: did not hand back the resolved abort"});
  return lines;
}

CheckLine CheckGolden(const std::string& path, const std::shared_ptr<runtime::HostNames>& names,
                      bool orthographic) {
  const char* kind = orthographic ? "orthographic" : "perspective";
  std::string found;
  bool ok = true;
  for (const int threads : {1, 2}) {
    GoldenJob golden = MakeGoldenJob(orthographic);
    runtime::Runtime runtime(path, runtime::RuntimeOptions{.threads = threads, .names = names});
    const runtime::RunReport report = runtime.Run(golden.job, 2);
    if (!report.ok()) {
      return {false, std::string("golden ") + kind + " job: " + runtime::ToString(report.status) +
                         ": " + report.message};
    }
    const uint64_t digest = SpanDigest(golden.spans);
    if (digest != golden.pinnedDigest) {
      ok = false;
      found += " " + Hex(digest) + " on " + std::to_string(threads) + " worker(s)";
    }
  }
  const uint64_t pinned = MakeGoldenJob(orthographic).pinnedDigest;
  if (ok)
    return {true, std::string("golden ") + kind + " job: digest " + Hex(pinned) + " as pinned"};
  return {false,
          std::string("golden ") + kind + " job: digest" + found + "; pinned " + Hex(pinned)};
}

CheckLine CheckAbort(const std::string& path, const std::shared_ptr<runtime::HostNames>& names) {
  GoldenJob golden = MakeGoldenJob(false);
  runtime::Runtime runtime(
      path, runtime::RuntimeOptions{.threads = 1, .failAllocateAt = 1, .names = names});
  const runtime::RunReport report = runtime.Run(golden.job, 2);
  const std::string expected = names->outOfMemory + ": " + names->tempAllocatorNoMemory;
  // The runtime reports a frame chain that did not come back as a host fault, not as an abort.
  if (report.status == runtime::RunStatus::Aborted &&
      report.abortType + ": " + report.message == expected) {
    return {true, "abort: " + expected + "; the frame chain restored"};
  }
  return {false, std::string("abort: ") + runtime::ToString(report.status) + " " +
                     report.abortType + ": " + report.message + "; expected Aborted " + expected};
}

}  // namespace

Subcommand AddCheckLibraryCommand(CLI::App& app) {
  struct State {
    Options options;
    std::string library;
    std::string names;
  };
  auto state = std::make_shared<State>();

  CLI::App* check = app.add_subcommand(
      "check-library",
      "check a built job library: its exports, the resolver's order, set-up, the golden jobs' "
      "spans and the abort path; one line per check, exit status 0 only when all hold");
  check->add_option("library", state->library, "the job library (.so or .dll) to check")
      ->required();
  check->add_option("--names", state->names,
                    "profile of the host's names the library was built with (default: this "
                    "build's own)");
  check->add_flag("--quiet", state->options.quiet, "no progress on standard error");

  return {check,
          [state](Progress&) {
            std::shared_ptr<runtime::HostNames> names;
            try {
              names = std::make_shared<runtime::HostNames>(
                  state->names.empty() ? runtime::CompiledHostNames()
                                       : runtime::ReadHostNames(state->names));
            } catch (const std::exception& e) {
              throw Failure{kBadInput, e.what()};
            }
            bool loadable = false;
            std::vector<CheckLine> lines = CheckBoundary(state->library, *names, loadable);
            if (loadable) {
              lines.push_back(CheckGolden(state->library, names, false));
              lines.push_back(CheckGolden(state->library, names, true));
              lines.push_back(CheckAbort(state->library, names));
            }
            bool all = true;
            for (const CheckLine& line : lines) {
              std::printf("%s %s\n", line.ok ? "ok  " : "FAIL", line.what.c_str());
              all = all && line.ok;
            }
            return all ? kOk : kRunFailed;
          },
          &state->options};
}

}  // namespace footprint::tools
