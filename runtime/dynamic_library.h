// Loading the job library and finding its exports, the runtime's one piece of platform code:
// dlopen and dlsym on Linux, LoadLibrary and GetProcAddress on Windows.
#pragma once

#include <string>

namespace footprint::runtime {

// Loads the library at `path` with every symbol bound now and none made visible to other
// libraries. Returns its handle, or null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string& error);

// The address of the export `name`, or null with the system's reason in `error`.
void* LibrarySymbol(void* handle, const char* name, std::string& error);

// Lets go of a handle OpenLibrary returned; the library is unloaded with its last handle.
void CloseLibrary(void* handle);

}  // namespace footprint::runtime
