// The job library as a runtime holds it: loaded, its five exports found, and set up once per
// process however many runtimes load it.
#pragma once

#include <string>

#include "footprint/footprint.h"
#include "footprint/runtime.h"

namespace footprint::runtime {

class JobLibrary {
 public:
  // Loads the library at `path` and finds its exports under `names`; the first runtime to load it
  // initializes it with the host's service resolver, answering under `names`, and frame-chain
  // getter. Throws std::runtime_error, with the system's reason, when it cannot be loaded or
  // lacks an export.
  JobLibrary(const std::string& path, const HostNames& names);
  // The last runtime to let go of the library closes it.
  ~JobLibrary();
  JobLibrary(const JobLibrary&) = delete;
  JobLibrary& operator=(const JobLibrary&) = delete;

  JobEntryFn entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  JobEntryFn entry_ = nullptr;
};

}  // namespace footprint::runtime
