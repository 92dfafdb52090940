// The runtime's platform code, all of it behind one switch: loading the job library and finding
// its exports (dlopen and dlsym on Linux, LoadLibrary and GetProcAddress on Windows), and putting
// a thread to sleep on a 32-bit word until another thread changes it (a futex on Linux,
// WaitOnAddress on Windows).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace footprint::runtime {

// Loads the library at `path` with every symbol bound now and none made visible to other
// libraries. Returns its handle, or null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string& error);

// The address of the export `name`, or null with the system's reason in `error`.
void* LibrarySymbol(void* handle, const char* name, std::string& error);

// Lets go of a handle OpenLibrary returned; the library is unloaded with its last handle.
void CloseLibrary(void* handle);

// Sleeps while `word` holds `expected`. The system compares and sleeps as one step, so a change
// made (and woken) just before the call is never missed. It may also return with the word
// unchanged; callers load it again and decide.
void SleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected);

// Wakes every thread sleeping on `word` in SleepWhileEqual. Call it after changing the word.
void WakeAllSleepers(std::atomic<uint32_t>& word);

}  // namespace footprint::runtime
