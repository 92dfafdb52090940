// The host's names: the set this runtime was built with, and profiles read from files under the
// rules the build applies to them (cmake/HostNames.cmake).
#include <array>
#include <fstream>
#include <map>
#include <stdexcept>

#include "footprint/runtime.h"

namespace footprint::runtime {

namespace {

// Every macro of a profile, with where its string goes.
struct Macro {
  const char* name;
  std::string HostNames::*field;  // null for a service
  int service;                    // the service's place in the order of resolution, or -1
};

// The order is relied on: the exports come first, as kExportMacros entries, and the services
// follow directly. ReadHostNames checks symbol names and duplicates by position, so a new entry
// must go into its own group and the count must change with it.
const std::array<Macro, 22> kMacros = {{
    {"FOOTPRINT_EXPORT_JOB", &HostNames::exportJob, -1},
    {"FOOTPRINT_EXPORT_INITIALIZE", &HostNames::exportInitialize, -1},
    {"FOOTPRINT_EXPORT_EXTERNALS", &HostNames::exportExternals, -1},
    {"FOOTPRINT_EXPORT_STATICS", &HostNames::exportStatics, -1},
    {"FOOTPRINT_EXPORT_SETUP_EXTRA", &HostNames::exportSetupExtra, -1},
    {"FOOTPRINT_SERVICE_HOST_ABORT", nullptr, kServiceHostAbort},
    {"FOOTPRINT_SERVICE_GET_WORK_RANGE", nullptr, kServiceGetWorkRange},
    {"FOOTPRINT_SERVICE_IS_DEFAULT_VALUE", nullptr, kServiceIsDefaultValue},
    {"FOOTPRINT_SERVICE_FREE", nullptr, kServiceFree},
    {"FOOTPRINT_SERVICE_GET_ROTATION", nullptr, kServiceGetRotation},
    {"FOOTPRINT_SERVICE_ALLOCATE", nullptr, kServiceAllocate},
    {"FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED", nullptr, kServiceAreHandlesPatched},
    {"FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE", nullptr, kServiceIsTempMemoryHandle},
    {"FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE", nullptr, kServiceGetTempMemoryHandle},
    {"FOOTPRINT_SERVICE_RELEASE", nullptr, kServiceRelease},
    {"FOOTPRINT_SERVICE_CREATE", nullptr, kServiceCreate},
    {"FOOTPRINT_SERVICE_SET_NESTED_CONTAINER", nullptr, kServiceSetNestedContainer},
    {"FOOTPRINT_ABORT_INVALID_OPERATION", &HostNames::invalidOperation, -1},
    {"FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR", &HostNames::disposeInvalidAllocator, -1},
    {"FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR", &HostNames::disposeCustomAllocator, -1},
    {"FOOTPRINT_ABORT_OUT_OF_MEMORY", &HostNames::outOfMemory, -1},
    {"FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY", &HostNames::tempAllocatorNoMemory, -1},
}};
constexpr size_t kExportMacros = 5;
constexpr size_t kMaxNameBytes = 255;

std::string& Slot(HostNames& names, const Macro& macro) {
  return macro.field != nullptr ? names.*macro.field
                                : names.services[static_cast<size_t>(macro.service)];
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Drops blanks at both ends. On a string of blanks only, begin reaches end, the second loop stops
// at once and the result is empty.
std::string Strip(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool IsIdentifierChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A dot is accepted in any place, the first included; a digit is refused only in the first.
bool IsSymbolName(const std::string& s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    if (!IsIdentifierChar(c) && c != '.') return false;
  }
  return true;
}

// The rule a string breaks, or "".
std::string StringFault(const std::string& macro, const std::string& name) {
  // The unsigned type matters: where char is signed, a byte above 0x7f, as in UTF-8 text, would be
  // negative and pass for a control character.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return macro + " holds a control character";
    if (c == '"') return macro + " holds a double quote";
    // With quotes and backslashes refused, the text between the outer quotes is the string itself
    // and no escapes need decoding.
    if (c == '\\') return macro + " holds a backslash";
  }
  if (name.empty()) return macro + " is empty";
  if (name.size() > kMaxNameBytes) {
    return macro + " is " + std::to_string(name.size()) + " bytes long; at most " +
           std::to_string(kMaxNameBytes) + " are allowed";
  }
  return {};
}

}  // namespace

// The same order as the first entries of kMacros.
std::vector<std::string> HostNames::Exports() const {
  return {exportJob, exportInitialize, exportExternals, exportStatics, exportSetupExtra};
}

// Built on the first call and shared from then on; the initialisation of a local static is
// thread-safe, and the reference stays valid until the program ends.
const HostNames& CompiledHostNames() {
  static const HostNames names = [] {
    HostNames n;
    n.exportJob = FOOTPRINT_EXPORT_JOB;
    n.exportInitialize = FOOTPRINT_EXPORT_INITIALIZE;
    n.exportExternals = FOOTPRINT_EXPORT_EXTERNALS;
    n.exportStatics = FOOTPRINT_EXPORT_STATICS;
    n.exportSetupExtra = FOOTPRINT_EXPORT_SETUP_EXTRA;
    n.services.assign(std::begin(names::kServiceNames), std::end(names::kServiceNames));
    n.invalidOperation = FOOTPRINT_ABORT_INVALID_OPERATION;
    n.disposeInvalidAllocator = FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR;
    n.disposeCustomAllocator = FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR;
    n.outOfMemory = FOOTPRINT_ABORT_OUT_OF_MEMORY;
    n.tempAllocatorNoMemory = FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY;
    return n;
  }();
  return names;
}

// Parses the profile line by line, then fills in defaults and compares names across the whole set.
// The first broken rule ends the reading with invalid_argument; a file that cannot be opened gives
// runtime_error.
HostNames ReadHostNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read host names profile '" + path + "'");
  auto refuse = [&path](int line, const std::string& what) {
    throw std::invalid_argument("host names profile " + path +
                                (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                                what);
  };

  HostNames names;
  // Slot indexes this vector, so it needs its full size before the first definition is stored.
  names.services.resize(kServiceCount);
  // Also the record of which macros have been defined at all, used for duplicates and for missing
  // names.
  std::map<std::string, int> lineOf;  // macro -> line of its definition
  std::string raw;
  int number = 0;
  bool inComment = false;
  while (std::getline(in, raw)) {
    ++number;
    // The file is read in binary mode, so lines ending in CR LF still carry the CR here.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Strip(raw);
    // Comments: // to the end of the line, /* ... */ over any number of lines.
    if (inComment || line.rfind("/*", 0) == 0) {
      const size_t close = line.find("*/");
      inComment = close == std::string::npos;
      if (!inComment && !Strip(line.substr(close + 2)).empty()) {
        refuse(number, "nothing may follow a comment on its line");
      }
      continue;
    }
    if (line.empty() || line.rfind("//", 0) == 0) continue;

    // # define NAME "string"
    size_t at = 1;
    while (at < line.size() && IsBlank(line[at])) ++at;
    // The line is not empty here, so at is at most line.size() and compare cannot throw. The blank
    // required after the word keeps "#defined X" out.
    const bool isDefine = line[0] == '#' && line.compare(at, 6, "define") == 0 &&
                          at + 6 < line.size() && IsBlank(line[at + 6]);
    if (!isDefine) {
      refuse(number,
             "expected a line of the form #define FOOTPRINT_<NAME> \"string\", a comment or a "
             "blank");
    }
    at += 6;
    while (at < line.size() && IsBlank(line[at])) ++at;
    const size_t nameStart = at;
    while (at < line.size() && IsIdentifierChar(line[at])) ++at;
    const std::string macro = line.substr(nameStart, at - nameStart);
    const Macro* known = nullptr;
    for (const Macro& m : kMacros) {
      if (macro == m.name) known = &m;
    }
    if (known == nullptr) refuse(number, macro + " is not one of the host's names");
    if (lineOf.count(macro) != 0) {
      refuse(number,
             macro + " is defined again (first on line " + std::to_string(lineOf[macro]) + ")");
    }
    // What is left must start with a blank, so NAME"x" is refused. The size test turns away a lone
    // quote, which would be both front and back, and guards front and back against an empty
    // string. For "a" "b" the outer quotes match, and StringFault then finds the inner ones.
    const std::string value = line.substr(at);
    if (value.empty() || !IsBlank(value[0]) || Strip(value).size() < 2 ||
        Strip(value).front() != '"' || Strip(value).back() != '"') {
      refuse(number, macro + " must be one string literal in double quotes, alone on its line");
    }
    const std::string quoted = Strip(value);
    const std::string name = quoted.substr(1, quoted.size() - 2);
    if (std::string fault = StringFault(macro, name); !fault.empty()) refuse(number, fault);
    // The pointer difference is the entry's index in kMacros. Only exports must be symbol names;
    // services and abort strings may hold other characters, such as spaces.
    if (known - kMacros.data() < static_cast<ptrdiff_t>(kExportMacros) && !IsSymbolName(name)) {
      refuse(number, macro +
                         " must be a symbol name: letters, digits, '_' and '.', not starting "
                         "with a digit");
    }
    Slot(names, *known) = name;
    lineOf[macro] = number;
  }
  // Reported at the last line read, since an open comment swallows everything to the end of the
  // file.
  if (inComment) refuse(number, "a comment is not closed");

  // Goes through the table, not the file, so the first missing name in table order is the one
  // reported.
  for (const Macro& m : kMacros) {
    if (lineOf.count(m.name) != 0) continue;
    // The two that may be left out keep the defaults the build gives them.
    if (m.field == &HostNames::outOfMemory) {
      names.outOfMemory = "System.OutOfMemoryException";
      continue;
    }
    if (m.field == &HostNames::tempAllocatorNoMemory) {
      names.tempAllocatorNoMemory =
          "The temporary allocator returned no memory for a box's working array.";
      continue;
    }
    refuse(0, std::string(m.name) + " is not defined");
  }
  // A host finds each export, and answers each service, by its name alone.
  auto unique = [&](size_t first, size_t last) {
    // Compares each entry with those before it in the table. If entries 0 and 3 share a name, the
    // fault is found at i = 3, j = 0 and given at entry 3's line, even if that line comes first in
    // the file. Both lookups in lineOf find real lines, because exports and services cannot be
    // left out.
    for (size_t i = first; i < last; ++i) {
      for (size_t j = first; j < i; ++j) {
        if (Slot(names, kMacros[i]) == Slot(names, kMacros[j])) {
          refuse(lineOf[kMacros[i].name], std::string(kMacros[i].name) + " has the same name as " +
                                              kMacros[j].name + " (line " +
                                              std::to_string(lineOf[kMacros[j].name]) + ")");
        }
      }
    }
  };
  // Two separate ranges: an export may share its name with a service, and abort strings are not
  // compared.
  unique(0, kExportMacros);
  unique(kExportMacros, kExportMacros + kServiceCount);
  return names;
}

}  // namespace footprint::runtime
