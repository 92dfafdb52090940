/*
 * Opens a job library, looks up its exports and runs its setup, either for a runtime that will
 * call the job entry or for a probe that only records what the library asks for. Both paths hold
 * one mutex around setup, because the user counts and the name pointers that the resolvers read
 * are process-wide. Initialization comes before the extra setup, and a probe refuses a library
 * that a runtime has counted.
 */
#include "runtime/job_library.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "footprint/runtime.h"
#include "runtime/platform.h"
#include "runtime/worker.h"

namespace footprint::runtime {

namespace {

// The library keeps one process-wide service table, so it is set up once per load, however many
// runtimes share it: the first runtime to load it initializes it, the last to let go closes it.
std::mutex gLibrariesMutex;
// Users per system handle; this relies on a library that is already loaded giving the same handle
// again. An entry exists only while its count is above zero.
std::map<void*, int> gLibraryUsers;

void* Symbol(void* handle, const std::string& name, const std::string& path) {
  std::string why;
  void* address = LibrarySymbol(handle, name.c_str(), why);
  if (address == nullptr) {
    throw std::runtime_error("job library '" + path + "' lacks the export '" + name +
                             "' (was it built with other host names?): " + why);
  }
  return address;
}

// A placeholder address per service for a probing resolver: distinct, never called.
char gProbeTargets[kServiceCount];
// A resolver receives nothing but a name, so the probe passes its log and names through these
// globals, set under the mutex just around the initialize call.
std::vector<std::string>* gProbeLog = nullptr;
const HostNames* gProbeNames = nullptr;

extern "C" void* ProbeResolver(const char* name) {
  gProbeLog->emplace_back(name != nullptr ? name : "");
  for (int i = 0; i < kServiceCount; ++i) {
    if (name != nullptr && gProbeNames->services[static_cast<size_t>(i)] == name) {
      return &gProbeTargets[i];
    }
  }
  return nullptr;
}

// The names ResolveService answers under while a library is being initialized.
const HostNames* gServedNames = nullptr;

}  // namespace

const char* Version() {
  return FOOTPRINT_VERSION;
}

std::string InstalledJobLibraryPath() {
  return FOOTPRINT_INSTALLED_JOB_LIBRARY;
}

const HostNames& ServedHostNames() {
  return gServedNames != nullptr ? *gServedNames : CompiledHostNames();
}

JobLibrary::JobLibrary(const std::string& path, const HostNames& names) {
  std::string why;
  handle_ = OpenLibrary(path, why);
  if (handle_ == nullptr) {
    throw std::runtime_error("cannot load job library '" + path + "': " + why);
  }
  try {
    auto initialize = reinterpret_cast<InitializeFn>(Symbol(handle_, names.exportInitialize, path));
    Symbol(handle_, names.exportExternals, path);
    Symbol(handle_, names.exportStatics, path);
    auto setupExtra = reinterpret_cast<SetupExtraFn>(Symbol(handle_, names.exportSetupExtra, path));
    // Every lookup comes before the count is raised, so a missing export throws without leaving a
    // user behind.
    entry_ = reinterpret_cast<JobEntryFn>(Symbol(handle_, names.exportJob, path));

    std::lock_guard lock(gLibrariesMutex);
    // A new entry starts at 0: the first runtime sees 0 and initializes, a second sees 1 and skips
    // the setup.
    if (gLibraryUsers[handle_]++ == 0) {
      gServedNames = &names;
      initialize(&ResolveService);
      gServedNames = nullptr;
      setupExtra(&GetFrameChainSlot);
    }
  } catch (...) {
    // The destructor does not run when a constructor throws, so the handle is released here.
    CloseLibrary(handle_);
    throw;
  }
}

JobLibrary::~JobLibrary() {
  {
    std::lock_guard lock(gLibrariesMutex);
    // Erasing at zero makes the next load initialize again and lets a probe in.
    if (--gLibraryUsers[handle_] == 0) gLibraryUsers.erase(handle_);
  }
  CloseLibrary(handle_);
}

}  // namespace footprint::runtime

namespace footprint::runtime {

LibraryProbe ProbeJobLibrary(const std::string& path, const HostNames& names) {
  std::string why;
  void* handle = OpenLibrary(path, why);
  if (handle == nullptr) {
    throw std::runtime_error("cannot load job library '" + path + "': " + why);
  }
  LibraryProbe probe;
  std::lock_guard lock(gLibrariesMutex);
  if (gLibraryUsers.count(handle) != 0) {
    CloseLibrary(handle);
    throw std::logic_error("job library '" + path + "' is in use by a runtime of this process");
  }
  // Indices 1 and 4 below depend on the order of names.Exports(): initialize must be second and
  // the extra setup fifth, with at most five names.
  void* exports[5] = {};
  const std::vector<std::string> exportNames = names.Exports();
  for (size_t i = 0; i < exportNames.size(); ++i) {
    exports[i] = LibrarySymbol(handle, exportNames[i].c_str(), why);
    if (exports[i] == nullptr) probe.missingExports.push_back(exportNames[i]);
  }
  if (probe.missingExports.empty()) {
    gProbeLog = &probe.resolved;
    gProbeNames = &names;
    reinterpret_cast<InitializeFn>(exports[1])(&ProbeResolver);
    gProbeLog = nullptr;
    gProbeNames = nullptr;
    const HostAbortFn abort = reinterpret_cast<SetupExtraFn>(exports[4])(&GetFrameChainSlot);
    // Placeholder addresses are distinct, so equality shows that setup handed back exactly what
    // the resolver gave for the abort service.
    probe.setupReturnedAbort =
        reinterpret_cast<void*>(abort) == static_cast<void*>(&gProbeTargets[kServiceHostAbort]);
  }
  CloseLibrary(handle);
  return probe;
}

}  // namespace footprint::runtime
