// An output file that appears whole or not at all: it is written to a temporary file in the
// target's own folder (so the final rename stays on one file system and is atomic) and renamed
// into place by Commit. Dropped without a commit, the temporary file is removed, so a failed run
// leaves neither a partial file nor a stale temporary behind.
#pragma once

#include <string>
#include <string_view>

namespace footprint::tools {

class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return path_; }
  // Where to write the contents before Commit.
  const std::string& temporaryPath() const { return temporary_; }

  // Writes `bytes` to the temporary file; throws std::runtime_error on failure.
  void Write(std::string_view bytes);

  // Renames the temporary file to the target; throws std::runtime_error on failure.
  void Commit();

 private:
  std::string path_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace footprint::tools
