// footprint: runs scenes through the stand-in runtime and the job library, and shows the cells
// each light and box covers.
//
//   footprint run SCENE.json [--threads N] [--spans OUT.json|OUT.csv] [--png OUT.png]
//                 [--lists OUT.json] [--clusters N]
//   footprint demo [--orthographic] [--png OUT.png] [--threads N (default 2)] [--spans OUT]
//                  [--write-scene FILE]
//   footprint show SCENE.json --item K [--view V]
//   footprint check-library LIBRARY [--names PROFILE]
//   (each also takes --library PATH, --memory-limit SIZE and --quiet; SCENE may be - for
//   standard input)
//
// Each subcommand is a file of its own (run_command.cpp, demo_command.cpp, show_command.cpp,
// check_library_command.cpp); run and demo share run_scene.h, the way from a scene to its
// outputs. The folders below hold the parts: scene/ the scene files and the demo scene, run/ what
// a run needs besides the runtime (the library's place, the memory estimate, progress, coverage,
// the summary), output/ the output files and their formats, picture/ the picture, check/ the
// golden jobs check-library runs.
//
// Exit status: 0 success; 1 the run failed (the library could not be loaded, raised an abort or
// broke a rule of the host, or memory ran out); 2 bad input or usage (unreadable or invalid
// scene, bad option, output that cannot be written, a run larger than the memory limit).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "footprint/runtime.h"
#include "tools/command.h"
#include "tools/output/output_file.h"
#include "tools/run/progress.h"

namespace footprint::tools {
namespace {

int Main(int argc, char** argv) {
  RemoveTemporariesOnSignals();
  // The picture draws in the lanes of the widest instruction set this processor runs, chosen
  // as the job library chooses its own.
  SelectInstructionSet();
  CLI::App app{
      "footprint: runs scenes of lights and boxes through the job library and shows the grid "
      "cells each one covers.\nExit status: 0 success, 1 the run failed, 2 bad input or usage."};
  app.set_version_flag("--version", std::string("footprint ") + runtime::Version());
  app.require_subcommand(1);
  const std::vector<Subcommand> subcommands = {AddRunCommand(app), AddDemoCommand(app),
                                               AddShowCommand(app), AddCheckLibraryCommand(app)};

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(app, e);
  }

  try {
    for (const Subcommand& sub : subcommands) {
      if (!sub.app->parsed()) continue;
      Progress progress(!sub.options->quiet && Progress::StandardErrorIsTerminal());
      return sub.run(progress);
    }
  } catch (const Failure& f) {
    std::fflush(stdout);
    std::fprintf(stderr, "footprint: error: %s\n", f.message.c_str());
    return f.status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "footprint: error: out of memory; --memory-limit can refuse such runs before "
                 "they start\n");
    return kRunFailed;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "footprint: error: %s\n", e.what());
    return kRunFailed;
  }
  return kOk;
}

}  // namespace
}  // namespace footprint::tools

int main(int argc, char** argv) {
  return footprint::tools::Main(argc, argv);
}
