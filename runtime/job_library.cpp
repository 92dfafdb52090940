#include "runtime/job_library.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "footprint/runtime.h"
#include "runtime/platform.h"
#include "runtime/worker.h"

namespace footprint::runtime {

namespace {

// The library keeps one process-wide service table, so it is set up once per load, however many
// runtimes share it: the first runtime to load it initializes it, the last to let go closes it.
std::mutex gLibrariesMutex;
std::map<void*, int> gLibraryUsers;

void* Symbol(void* handle, const char* name, const std::string& path) {
  std::string why;
  void* address = LibrarySymbol(handle, name, why);
  if (address == nullptr) {
    throw std::runtime_error("job library '" + path + "' lacks the export '" + name + "': " + why);
  }
  return address;
}

}  // namespace

const char* Version() {
  return FOOTPRINT_VERSION;
}

std::string InstalledJobLibraryPath() {
  return FOOTPRINT_INSTALLED_JOB_LIBRARY;
}

JobLibrary::JobLibrary(const std::string& path) {
  std::string why;
  handle_ = OpenLibrary(path, why);
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load job library '" + path + "': " + why);
  }
  try {
    auto initialize =
        reinterpret_cast<InitializeFn>(Symbol(handle_, FOOTPRINT_EXPORT_INITIALIZE, path));
    Symbol(handle_, FOOTPRINT_EXPORT_EXTERNALS, path);
    Symbol(handle_, FOOTPRINT_EXPORT_STATICS, path);
    auto setupExtra =
        reinterpret_cast<SetupExtraFn>(Symbol(handle_, FOOTPRINT_EXPORT_SETUP_EXTRA, path));
    entry_ = reinterpret_cast<JobEntryFn>(Symbol(handle_, FOOTPRINT_EXPORT_JOB, path));

    std::lock_guard lock(gLibrariesMutex);
    if (gLibraryUsers[handle_]++ == 0) {
      initialize(&ResolveService);
      setupExtra(&GetFrameChainSlot);
    }
  } catch (...) {
    CloseLibrary(handle_);
    throw;
  }
}

JobLibrary::~JobLibrary() {
  {
    std::lock_guard lock(gLibrariesMutex);
    if (--gLibraryUsers[handle_] == 0) gLibraryUsers.erase(handle_);
  }
  CloseLibrary(handle_);
}

}  // namespace footprint::runtime
