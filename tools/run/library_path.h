// Where the command finds the job library when --library does not name one.
#pragma once

#include <string>
#include <vector>

namespace footprint::tools {

// The places looked at, in order: beside the running program (a copied or bundled command),
// ../lib beside it (the build tree and an installed prefix), then the folder the library is
// installed to.
std::vector<std::string> LibraryCandidates();

// The first candidate that exists; throws std::runtime_error naming every place looked at when
// none does.
std::string FindLibrary();

}  // namespace footprint::tools
