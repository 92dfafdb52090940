// An output file that appears whole or not at all. It is written to a temporary file in the
// target's own folder (so the final rename stays on one file system and is atomic) and renamed
// into place by Commit. Dropped without a commit, or when the process is ended by any signal
// it can catch (SIGINT, SIGTERM, SIGPIPE, SIGXFSZ, SIGABRT...), the temporary file is removed,
// so a failed or interrupted run leaves neither a partial file nor a stale temporary behind.
// The temporary's name is never longer than the folder allows, however long the target's is.
//
// What the name already stands for is respected, as cp and compilers do:
// - a symbolic link is followed, and the file it names is the one written (the link stays);
// - an existing regular file keeps its permission bits, and one we may not write is refused
//   rather than replaced;
// - an existing device, pipe or other non-regular file (/dev/null, a FIFO) is written
//   directly: a rename would put a regular file in its place;
// - an existing folder is refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace footprint::tools {

class OutputFile {
 public:
  // Resolves `path` as above; throws std::runtime_error ("cannot write PATH: why") when it
  // cannot be written. Nothing is created yet.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name as given.
  const std::string& path() const { return path_; }
  // True for an existing non-regular file, written in place.
  bool direct() const { return direct_; }
  // Equal for two outputs that would write the same file, however they name it.
  const std::string& identity() const { return identity_; }
  // Whether committing would replace the existing file `input` names (or that is open as
  // `inputDescriptor`): the same file by device and inode, however either is named, through a
  // symbolic link or a hard link. A device or pipe, written in place, replaces nothing.
  bool Replaces(const std::string& input) const;
  bool Replaces(int inputDescriptor) const;

  // Appends `bytes` (buffered); the first call creates the temporary file (or opens the device).
  // Throws std::runtime_error on failure.
  void Write(std::string_view bytes);

  // Writes what is buffered, closes the file and renames the temporary file to the target.
  // Throws std::runtime_error on failure.
  void Commit();

 private:
  friend void CommitTogether(const std::vector<OutputFile*>& files);
  // The steps of a commit: Close writes out and closes the file; Install puts it in place,
  // keeping a hard link to the file it replaces; Undo takes an installed file back out (the
  // replaced file returns, a new one is removed); Keep lets the replaced file go.
  void Close();
  void Install();
  void Undo();
  void Keep();
  void Open();
  void WriteAll(std::string_view bytes);
  [[noreturn]] void Fail(int error) const;
  // The name of the n-th candidate for a file beside the target (the temporary, the kept copy
  // of the replaced file), never longer than the folder allows a name to be.
  std::string SideName(const char* kind, int n) const;

  std::string path_;
  std::string target_;  // the real file: symbolic links followed
  std::string identity_;
  std::string temporary_;
  bool direct_ = false;
  bool replacing_ = false;  // an existing regular file is replaced
  unsigned mode_ = 0;       // its permission bits
  unsigned owner_ = 0, group_ = 0;
  unsigned long device_ = 0, inode_ = 0;  // of the existing file or device
  size_t nameMax_ = 255;                  // the longest name the target's folder takes
  int fd_ = -1;
  int slot_ = -1;  // in the table of temporaries removed on a signal
  std::string buffer_;
  bool committed_ = false;
  bool installed_ = false;   // renamed into place, and Undo could still take it back
  bool createdNew_ = false;  // no file had the target's name before Install
  std::string backup_;       // a hard link to the replaced file while it may be put back
};

// Commits several outputs as one: each is written out and closed, then they are renamed into
// place one after the other. When one fails, those already in place are taken back (a file
// they replaced returns, from a hard link kept until every rename has succeeded; a file that
// did not exist is removed), so that either every output appears or none does, as far as the
// file system allows: outputs written directly (devices, pipes) cannot be taken back, nor can
// a replaced file on a file system without hard links. Signals sent from outside wait while
// the renames run. Throws std::runtime_error for the output that failed.
void CommitTogether(const std::vector<OutputFile*>& files);

// Removes the temporary files of every live OutputFile when a signal that ends the process
// arrives (every one a process can catch whose default action ends it, unless it is ignored
// or already handled), then lets the signal end the process as it would have. Called once,
// early in main.
void RemoveTemporariesOnSignals();

}  // namespace footprint::tools
