# The host's names (export names, service names, abort strings) are a build setting: the cache
# variable FOOTPRINT_HOST_NAMES names a profile, a C header of `#define NAME "string"` lines, and
# the build takes every host-facing string from it. The profile is checked here, at configure
# time, and written out as the generated header footprint/host_names.h, which the public header
# includes and the install ships beside it. The export lists of the linkers are written from the
# same five names.
#
# Out: FOOTPRINT_HOST_NAMES_HEADER (the generated header), FOOTPRINT_HOST_NAMES_INCLUDE_DIR (its
# include folder), FOOTPRINT_EXPORT_<NAME> for each of the five exports, FOOTPRINT_EXPORT_LIST
# (the five names, job entry first).

#
# As a script it only checks a profile: cmake -DPROFILE=FILE -P cmake/HostNames.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Every macro of a profile in the order of the generated header: the five exports (the job entry
# first), the twelve services in the order of resolution, the aborts.
set(FOOTPRINT_HOST_NAME_EXPORTS EXPORT_JOB EXPORT_INITIALIZE EXPORT_EXTERNALS EXPORT_STATICS
    EXPORT_SETUP_EXTRA)
set(FOOTPRINT_HOST_NAME_SERVICES SERVICE_HOST_ABORT SERVICE_GET_WORK_RANGE
    SERVICE_IS_DEFAULT_VALUE SERVICE_FREE SERVICE_GET_ROTATION SERVICE_ALLOCATE
    SERVICE_ARE_HANDLES_PATCHED SERVICE_IS_TEMP_MEMORY_HANDLE SERVICE_GET_TEMP_MEMORY_HANDLE
    SERVICE_RELEASE SERVICE_CREATE SERVICE_SET_NESTED_CONTAINER)
set(FOOTPRINT_HOST_NAME_ABORTS ABORT_INVALID_OPERATION ABORT_DISPOSE_INVALID_ALLOCATOR
    ABORT_DISPOSE_CUSTOM_ALLOCATOR ABORT_OUT_OF_MEMORY ABORT_TEMP_ALLOCATOR_NO_MEMORY)
# The two that a profile may leave out, with the values they then keep.
set(FOOTPRINT_HOST_NAME_DEFAULT_ABORT_OUT_OF_MEMORY "System.OutOfMemoryException")
set(FOOTPRINT_HOST_NAME_DEFAULT_ABORT_TEMP_ALLOCATOR_NO_MEMORY
    "The temporary allocator returned no memory for a box's working array.")
# The longest string a name may be, in bytes.
set(FOOTPRINT_HOST_NAME_MAX_BYTES 255)

function(footprint_host_names_refuse profile line text)
  if(line)
    message(FATAL_ERROR "host names profile ${profile}:${line}: ${text}")
  endif()
  message(FATAL_ERROR "host names profile ${profile}: ${text}")
endfunction()

# Reads and checks the profile; sets FOOTPRINT_HOST_NAME_<MACRO> and
# FOOTPRINT_HOST_NAME_LINE_<MACRO> in the caller for every macro it defines. The text is walked
# line by line with string(FIND) rather than as a CMake list, since names may hold semicolons and
# brackets.
function(footprint_read_host_names profile)
  if(NOT EXISTS "${profile}" OR IS_DIRECTORY "${profile}")
    message(FATAL_ERROR "host names profile ${profile}: no such file")
  endif()
  set(known ${FOOTPRINT_HOST_NAME_EXPORTS} ${FOOTPRINT_HOST_NAME_SERVICES}
      ${FOOTPRINT_HOST_NAME_ABORTS})
  # Every control character but NUL (which ends a CMake string): 1 to 31 and 127.
  set(control "")
  foreach(code RANGE 1 31)
    string(ASCII ${code} c)
    string(APPEND control "${c}")
  endforeach()
  string(ASCII 127 c)
  string(APPEND control "${c}")

  file(READ "${profile}" text)
  set(number 0)
  set(inComment FALSE)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "\r$" "" line "${line}")
    string(STRIP "${line}" stripped)

    # Blank lines and comments: // to the end of the line, /* ... */ over any number of lines,
    # with nothing after the closing */.
    if(inComment OR stripped MATCHES "^/\\*")
      string(FIND "${stripped}" "*/" close)
      if(close EQUAL -1)
        set(inComment TRUE)
        continue()
      endif()
      set(inComment FALSE)
      math(EXPR after "${close} + 2")
      string(SUBSTRING "${stripped}" ${after} -1 rest)
      string(STRIP "${rest}" rest)
      if(NOT rest STREQUAL "")
        footprint_host_names_refuse("${profile}" ${number}
                                    "nothing may follow a comment on its line")
      endif()
      continue()
    endif()
    if(stripped STREQUAL "" OR stripped MATCHES "^//")
      continue()
    endif()

    if(NOT stripped MATCHES "^#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)(.*)$")
      footprint_host_names_refuse("${profile}" ${number}
        "expected a line of the form #define FOOTPRINT_<NAME> \"string\", a comment or a blank")
    endif()
    set(macro "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "^FOOTPRINT_" "" key "${macro}")
    if(NOT macro MATCHES "^FOOTPRINT_" OR NOT key IN_LIST known)
      footprint_host_names_refuse("${profile}" ${number}
                                  "${macro} is not one of the host's names")
    endif()
    if(DEFINED FOOTPRINT_HOST_NAME_LINE_${key})
      footprint_host_names_refuse("${profile}" ${number}
        "${macro} is defined again (first on line ${FOOTPRINT_HOST_NAME_LINE_${key}})")
    endif()
    if(NOT value MATCHES "^[ \t]+\"(.*)\"[ \t]*$")
      footprint_host_names_refuse("${profile}" ${number}
        "${macro} must be one string literal in double quotes, alone on its line")
    endif()
    set(name "${CMAKE_MATCH_1}")
    if(name MATCHES "[${control}]")
      footprint_host_names_refuse("${profile}" ${number}
                                  "${macro} holds a control character")
    endif()
    string(FIND "${name}" "\"" quote)
    if(NOT quote EQUAL -1)
      footprint_host_names_refuse("${profile}" ${number} "${macro} holds a double quote")
    endif()
    string(FIND "${name}" "\\" backslash)
    if(NOT backslash EQUAL -1)
      footprint_host_names_refuse("${profile}" ${number} "${macro} holds a backslash")
    endif()
    string(LENGTH "${name}" bytes)
    if(bytes EQUAL 0)
      footprint_host_names_refuse("${profile}" ${number} "${macro} is empty")
    endif()
    if(bytes GREATER FOOTPRINT_HOST_NAME_MAX_BYTES)
      footprint_host_names_refuse("${profile}" ${number}
        "${macro} is ${bytes} bytes long; at most ${FOOTPRINT_HOST_NAME_MAX_BYTES} are allowed")
    endif()
    # An export's name becomes an assembler symbol and a linker export as it stands.
    if(key IN_LIST FOOTPRINT_HOST_NAME_EXPORTS AND NOT name MATCHES "^[A-Za-z_.][A-Za-z0-9_.]*$")
      footprint_host_names_refuse("${profile}" ${number}
        "${macro} must be a symbol name: letters, digits, '_' and '.', not starting with a digit")
    endif()
    set(FOOTPRINT_HOST_NAME_${key} "${name}")
    set(FOOTPRINT_HOST_NAME_LINE_${key} ${number})
    set(FOOTPRINT_HOST_NAME_${key} "${name}" PARENT_SCOPE)
    set(FOOTPRINT_HOST_NAME_LINE_${key} ${number} PARENT_SCOPE)
  endwhile()
  if(inComment)
    footprint_host_names_refuse("${profile}" ${number} "a comment is not closed")
  endif()

  foreach(key IN LISTS known)
    if(NOT DEFINED FOOTPRINT_HOST_NAME_${key})
      if(DEFINED FOOTPRINT_HOST_NAME_DEFAULT_${key})
        set(FOOTPRINT_HOST_NAME_${key} "${FOOTPRINT_HOST_NAME_DEFAULT_${key}}" PARENT_SCOPE)
        continue()
      endif()
      footprint_host_names_refuse("${profile}" "" "FOOTPRINT_${key} is not defined")
    endif()
  endforeach()

  # A host finds each export, and answers each service, by its name alone.
  foreach(group FOOTPRINT_HOST_NAME_EXPORTS FOOTPRINT_HOST_NAME_SERVICES)
    set(seen "")
    foreach(key IN LISTS ${group})
      foreach(earlier IN LISTS seen)
        if(FOOTPRINT_HOST_NAME_${key} STREQUAL FOOTPRINT_HOST_NAME_${earlier})
          footprint_host_names_refuse("${profile}" ${FOOTPRINT_HOST_NAME_LINE_${key}}
            "FOOTPRINT_${key} has the same name as FOOTPRINT_${earlier} (line ${FOOTPRINT_HOST_NAME_LINE_${earlier}})")
        endif()
      endforeach()
      list(APPEND seen ${key})
    endforeach()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  footprint_read_host_names("${PROFILE}")
  message(STATUS "host names profile ${PROFILE}: every name as required")
  return()
endif()

set(FOOTPRINT_HOST_NAMES "${PROJECT_SOURCE_DIR}/cmake/host-names/default.h" CACHE FILEPATH
    "Profile of the host's names: a C header of #define lines (cmake/host-names/default.h)")
if(FOOTPRINT_HOST_NAMES STREQUAL "")
  set(FOOTPRINT_HOST_NAMES "${PROJECT_SOURCE_DIR}/cmake/host-names/default.h")
endif()
footprint_read_host_names("${FOOTPRINT_HOST_NAMES}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${FOOTPRINT_HOST_NAMES}")

set(FOOTPRINT_HOST_NAMES_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
set(FOOTPRINT_HOST_NAMES_HEADER ${FOOTPRINT_HOST_NAMES_INCLUDE_DIR}/footprint/host_names.h)
set(content "/* The host's names of this build of footprint, from the profile\n")
string(APPEND content " * ${FOOTPRINT_HOST_NAMES}\n")
string(APPEND content " * Written when the build was configured; include footprint/footprint.h, not this file. */\n")
string(APPEND content "#ifndef FOOTPRINT_HOST_NAMES_H\n#define FOOTPRINT_HOST_NAMES_H\n")
foreach(key IN LISTS FOOTPRINT_HOST_NAME_EXPORTS FOOTPRINT_HOST_NAME_SERVICES
        FOOTPRINT_HOST_NAME_ABORTS)
  string(APPEND content "#define FOOTPRINT_${key} \"${FOOTPRINT_HOST_NAME_${key}}\"\n")
endforeach()
string(APPEND content "#endif /* FOOTPRINT_HOST_NAMES_H */\n")
# Written only when it changes, so that a fresh configure does not rebuild everything.
set(previous "")
if(EXISTS ${FOOTPRINT_HOST_NAMES_HEADER})
  file(READ ${FOOTPRINT_HOST_NAMES_HEADER} previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE ${FOOTPRINT_HOST_NAMES_HEADER} "${content}")
endif()

set(FOOTPRINT_EXPORT_LIST "")
foreach(key IN LISTS FOOTPRINT_HOST_NAME_EXPORTS)
  set(FOOTPRINT_${key} "${FOOTPRINT_HOST_NAME_${key}}")
  list(APPEND FOOTPRINT_EXPORT_LIST "${FOOTPRINT_HOST_NAME_${key}}")
endforeach()
