/*
 * Paths built from the running program's own location come before the installed one, and the
 * search returns the first that exists or throws with the whole list.
 */
#include "tools/run/library_path.h"

#include <limits.h>
#include <unistd.h>

#include <stdexcept>

#include "footprint/runtime.h"

namespace footprint::tools {

namespace {

constexpr const char* kLibraryName = "libfootprint.so";

// The folder of the running executable, "" when it cannot be told.
std::string ProgramFolder() {
  char self[PATH_MAX];
  // The link resolves to the real file, even when started through a symlink; readlink adds no
  // terminating zero, so n sets the length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

std::vector<std::string> LibraryCandidates() {
  std::vector<std::string> places;
  const std::string folder = ProgramFolder();
  // An empty folder would give "/libfootprint.so", at the root.
  if (!folder.empty()) {
    places.push_back(folder + "/" + kLibraryName);
    places.push_back(folder + "/../lib/" + kLibraryName);
  }
  places.push_back(runtime::InstalledJobLibraryPath());
  return places;
}

std::string FindLibrary() {
  const std::vector<std::string> places = LibraryCandidates();
  std::string list;
  for (size_t n = 0; n < places.size(); ++n) {
    // Existence is enough: an unreadable file still ends the search.
    if (access(places[n].c_str(), F_OK) == 0) return places[n];
    // Three places read "a, b and c".
    list += n == 0 ? "" : n + 1 == places.size() ? " and " : ", ";
    list += places[n];
  }
  throw std::runtime_error("cannot find the job library " + std::string(kLibraryName) +
                           "; looked in " + list + "; --library PATH names it");
}

}  // namespace footprint::tools
