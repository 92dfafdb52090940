#include "tools/output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace footprint::tools {

namespace {

// The temporary files that exist right now, for the signal handler. A slot holds the path of
// one OutputFile's temporary from just after it is created until it is renamed or removed; the
// handler only reads the slots and calls unlink, which is safe in a signal handler.
constexpr int kSlots = 16;
std::atomic<const char*> gTemporaries[kSlots];

int Register(const char* path) {
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    if (gTemporaries[i].compare_exchange_strong(expected, path)) return i;
  }
  return -1;  // more live outputs than slots: that one is only removed by its destructor
}

void Unregister(int slot) {
  if (slot >= 0) gTemporaries[slot].store(nullptr);
}

// Every signal whose default action ends the process and that a process can catch: the ones
// sent to stop it (SIGINT, SIGTERM, SIGHUP, SIGQUIT), those the system sends when a write
// cannot go on (SIGPIPE for a pipe whose reader left, SIGXFSZ past the file size limit), timers
// and alarms, the user's and the real-time signals, and those of a fault in the program itself
// (SIGABRT from an uncaught exception, SIGSEGV and the like).
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,  SIGPIPE, SIGXFSZ,
                              SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF,  SIGUSR1, SIGUSR2,
                              SIGPOLL, SIGPWR,  SIGSYS,    SIGTRAP,  SIGABRT, SIGSEGV,
                              SIGBUS,  SIGFPE,  SIGILL,    SIGSTKFLT};
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
  return signals;
}

// The signals that arrive from outside, and so may wait while the outputs are renamed; a fault
// of the program's own cannot wait.
bool Asynchronous(int signal) {
  return signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL &&
         signal != SIGTRAP && signal != SIGSYS && signal != SIGABRT;
}

extern "C" void RemoveTemporariesAndStop(int signal) {
  for (auto& slot : gTemporaries) {
    if (const char* path = slot.load()) unlink(path);
  }
  // End the process the way the signal would have, so the parent sees it.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Identity(const struct stat& status) {
  return "device " + std::to_string(status.st_dev) + " inode " + std::to_string(status.st_ino);
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(path_) {
  if (path_.empty()) throw std::runtime_error("cannot write an output with an empty name");
  struct stat status {};
  // An existing device or pipe, however it is reached: /dev/stdout and the links of
  // /proc/self/fd name a pipe through a link whose text ("pipe:[1234]") is no path, so the
  // system follows the links here, not we.
  if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    direct_ = true;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    identity_ = Identity(status);
    return;
  }
  // Follow symbolic links to the file they finally name; a relative link is read from the
  // link's own folder.
  bool exists = false;
  for (int hops = 0;; ++hops) {
    if (hops > 40) Fail(ELOOP);
    if (lstat(target_.c_str(), &status) != 0) {
      if (errno != ENOENT) Fail(errno);
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      exists = true;
      break;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(target_.c_str(), link, sizeof link - 1);
    if (n < 0) Fail(errno);
    const std::string to(link, static_cast<size_t>(n));
    target_ = to[0] == '/' || target_.find('/') == std::string::npos
                  ? to
                  : target_.substr(0, target_.rfind('/') + 1) + to;
  }
  if (exists && S_ISDIR(status.st_mode)) Fail(EISDIR);
  if (exists && !S_ISREG(status.st_mode)) {
    direct_ = true;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    identity_ = Identity(status);
    return;
  }
  const std::string folder = FolderOf(target_);
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) == nullptr) Fail(errno);
  const long nameMax = pathconf(real, _PC_NAME_MAX);
  nameMax_ = nameMax > 0 ? static_cast<size_t>(nameMax) : NAME_MAX;
  // The rename needs a folder we may write in; replacing needs a file we may write, as for cp.
  if (access(real, W_OK | X_OK) != 0) Fail(errno);
  if (exists) {
    if (access(target_.c_str(), W_OK) != 0) Fail(errno);
    replacing_ = true;
    mode_ = status.st_mode & 07777;
    owner_ = status.st_uid;
    group_ = status.st_gid;
    device_ = status.st_dev;
    inode_ = status.st_ino;
    identity_ = Identity(status);
  } else {
    identity_ = std::string(real) + "/" + NameOf(target_);
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temporary_.empty()) {
    Unregister(slot_);
    unlink(temporary_.c_str());
  }
}

void OutputFile::Fail(int error) const {
  throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(error));
}

std::string OutputFile::SideName(const char* kind, int n) const {
  // ".NAME.kind-PID-N", hidden beside the target; when that is longer than the folder allows,
  // NAME loses characters from its front, so that any name that may be written has side files
  // that may be too.
  const std::string tail =
      "." + std::string(kind) + "-" + std::to_string(getpid()) + "-" + std::to_string(n);
  std::string name = NameOf(target_);
  if (1 + name.size() + tail.size() > nameMax_) {
    name.erase(0, std::min(name.size(), 1 + name.size() + tail.size() - nameMax_));
  }
  return FolderOf(target_) + "/." + name + tail;
}

bool OutputFile::Replaces(const std::string& input) const {
  struct stat status {};
  return !direct_ && replacing_ && stat(input.c_str(), &status) == 0 && status.st_dev == device_ &&
         status.st_ino == inode_;
}

bool OutputFile::Replaces(int inputDescriptor) const {
  struct stat status {};
  return !direct_ && replacing_ && fstat(inputDescriptor, &status) == 0 &&
         status.st_dev == device_ && status.st_ino == inode_;
}

void OutputFile::Open() {
  if (direct_) {
    fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  // Signals wait while the file is created and registered, so that none can come between the
  // two and leave the file behind.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  int error = 0;
  for (int n = 0; fd_ < 0 && n < 100; ++n) {
    temporary_ = SideName("tmp", n);
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    if (fd_ < 0 && error != EEXIST) break;
  }
  if (fd_ >= 0) slot_ = Register(temporary_.c_str());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) {
    temporary_.clear();
    Fail(error);
  }
  if (replacing_) {
    // The new file takes the place of the old one with its permission bits, and (when we may)
    // its owner, as if it had been overwritten in place.
    if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail(errno);
    if (geteuid() == 0 && fchown(fd_, owner_, group_) != 0) Fail(errno);
  }
}

void OutputFile::WriteAll(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
}

void OutputFile::Write(std::string_view bytes) {
  constexpr size_t kBlock = size_t{1} << 20;
  if (fd_ < 0) Open();
  if (buffer_.size() + bytes.size() <= kBlock) {
    buffer_ += bytes;
    return;
  }
  WriteAll(buffer_);
  buffer_.clear();
  if (bytes.size() < kBlock) {
    buffer_ = bytes;
  } else {
    WriteAll(bytes);
  }
}

void OutputFile::Close() {
  if (fd_ < 0) Open();
  WriteAll(buffer_);
  buffer_.clear();
  // The error of a delayed write (a full disk over NFS) may only show at close.
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0) Fail(errno);
}

void OutputFile::Install() {
  if (!direct_) {
    // What has the target's name now, which may have changed since the name was resolved.
    struct stat status {};
    createdNew_ = lstat(target_.c_str(), &status) != 0 && errno == ENOENT;
    if (!createdNew_ && S_ISREG(status.st_mode)) {
      // A second name for the file about to be replaced, in its folder, so that it can be put
      // back with one rename. Without it (no hard links here) the commit goes on regardless.
      for (int n = 0; n < 100; ++n) {
        backup_ = SideName("old", n);
        if (link(target_.c_str(), backup_.c_str()) == 0) break;
        const int error = errno;
        backup_.clear();
        if (error != EEXIST) break;
      }
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      Keep();
      Fail(error);
    }
    Unregister(slot_);
    slot_ = -1;
  }
  installed_ = !direct_;
  committed_ = true;
}

void OutputFile::Undo() {
  if (!installed_) return;
  if (!backup_.empty()) {
    if (rename(backup_.c_str(), target_.c_str()) == 0) backup_.clear();
  } else if (createdNew_) {
    unlink(target_.c_str());
  }
  installed_ = false;
}

void OutputFile::Keep() {
  if (!backup_.empty()) unlink(backup_.c_str());
  backup_.clear();
  installed_ = false;
}

void OutputFile::Commit() {
  CommitTogether({this});
}

void CommitTogether(const std::vector<OutputFile*>& files) {
  for (OutputFile* f : files) f->Close();
  // Signals wait until every output is in place or every one taken back.
  sigset_t stopping, before;
  sigemptyset(&stopping);
  for (int signal : EndingSignals()) {
    if (Asynchronous(signal)) sigaddset(&stopping, signal);
  }
  pthread_sigmask(SIG_BLOCK, &stopping, &before);
  size_t done = 0;
  try {
    for (; done < files.size(); ++done) files[done]->Install();
  } catch (...) {
    for (size_t k = done; k-- > 0;) files[k]->Undo();
    for (OutputFile* f : files) f->Keep();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  for (OutputFile* f : files) f->Keep();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void RemoveTemporariesOnSignals() {
  for (int signal : EndingSignals()) {
    struct sigaction action {};
    // A signal the caller has us ignore (a background job's SIGINT, a SIGPIPE that should
    // become an error to report) stays ignored, and one already handled (by a sanitizer, for
    // a fault) keeps its handler.
    if (sigaction(signal, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) != 0 ||
        action.sa_handler != SIG_DFL) {
      continue;
    }
    action = {};
    action.sa_handler = RemoveTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace footprint::tools
