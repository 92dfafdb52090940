#include "runtime/platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <climits>

namespace footprint::runtime {

// Both systems sleep on the word's own four bytes.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

#if defined(_WIN32)

namespace {

// FormatMessage's text for the calling thread's last error, with its code.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string("unknown error");
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message + " (error " + std::to_string(code) + ")";
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
  // No "cannot find the DLL" message boxes: a failure is reported to the caller instead.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) error = LastErrorText();
  SetErrorMode(previousMode);
  return reinterpret_cast<void*>(module);
}

void* LibrarySymbol(void* handle, const char* name, std::string& error) {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
  if (address == nullptr) {
    error = LastErrorText();
    return nullptr;
  }
  return reinterpret_cast<void*>(address);
}

void CloseLibrary(void* handle) {
  FreeLibrary(static_cast<HMODULE>(handle));
}

void SleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
  // The word is only read; WaitOnAddress takes a non-const pointer all the same.
  WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &expected, sizeof expected, INFINITE);
}

void WakeAllSleepers(std::atomic<uint32_t>& word) {
  WakeByAddressAll(&word);
}

#else

void* OpenLibrary(const std::string& path, std::string& error) {
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "dlopen failed";
    // dlerror's text starts with the path again ("PATH: cannot open shared object file").
    if (error.rfind(path + ": ", 0) == 0) error.erase(0, path.size() + 2);
  }
  return handle;
}

void* LibrarySymbol(void* handle, const char* name, std::string& error) {
  dlerror();
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "symbol is null";
  }
  return address;
}

void CloseLibrary(void* handle) {
  dlclose(handle);
}

// The waiters and the waker are threads of this process, so the private futex operations do.
void SleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WakeAllSleepers(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

#endif

}  // namespace footprint::runtime
