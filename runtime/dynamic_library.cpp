/*
 * Wraps the platform's loader calls behind one interface that reports failure as null plus text.
 * The preprocessor picks one of two sets of the same three functions. Both loaders keep their
 * error as state that later calls can change, so the order matters: Windows code is read straight
 * after a failure, and dlerror is emptied before a call and read once after it.
 */
#include "runtime/dynamic_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace footprint::runtime {

#if defined(_WIN32)

namespace {

// FormatMessage's text for the calling thread's last error, with its code.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast of
  // &text; LocalFree must release it after the copy. IGNORE_INSERTS is needed because no arguments
  // are passed for placeholders.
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
  // Taken before SetErrorMode, which could replace the thread's last error.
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
  // Drops any older error, so text found after a null result belongs to this lookup.
  dlerror();
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    const char* text = dlerror();
    // A symbol can exist with the value null; dlerror then has no text, and the lookup still
    // counts as failed.
    error = text != nullptr ? text : "symbol is null";
  }
  return address;
}

void CloseLibrary(void* handle) {
  dlclose(handle);
}

#endif

}  // namespace footprint::runtime
