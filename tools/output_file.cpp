/*
 * Write fills a hidden sibling of the target, Commit renames it over the target, and the
 * destructor removes it unless that rename succeeded.
 */
#include "tools/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace footprint::tools {

namespace {

// For process 42, "out/a.json" becomes "out/.a.json.tmp-42"; a bare name stays in the current
// folder.
std::string TemporaryName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".tmp-" + std::to_string(getpid());
}

}  // namespace

// temporary_ is computed from path_, so path_ must stay declared first.
OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(TemporaryName(path_)) {}

OutputFile::~OutputFile() {
  if (!committed_) std::remove(temporary_.c_str());
}

void OutputFile::Write(std::string_view bytes) {
  // Opening truncates, so a second Write replaces the first.
  std::FILE* f = std::fopen(temporary_.c_str(), "wb");
  if (f == nullptr) {
    throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const int error = errno;
  // fclose flushes buffered bytes, so its failure also means a failed write.
  if (std::fclose(f) != 0 || !written) {
    throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(error));
  }
}

void OutputFile::Commit() {
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    throw std::runtime_error("cannot create " + path_ + ": " + std::strerror(errno));
  }
  committed_ = true;
}

}  // namespace footprint::tools
