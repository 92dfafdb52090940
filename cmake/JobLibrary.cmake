# The job library: host/, job/, lights/, boxes/ and core/ as one shared object with exactly five
# exports, and the public header include/footprint/footprint.h that describes its boundary.

include(${PROJECT_SOURCE_DIR}/cmake/HostNames.cmake)

# The boundary header alone: records, service and export signatures, and the host's names of
# this build (the generated footprint/host_names.h). Every layer of the library, the runtime and
# any host include it.
add_library(footprint_headers INTERFACE)
target_include_directories(footprint_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${FOOTPRINT_HOST_NAMES_INCLUDE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set(FOOTPRINT_JOB_SOURCES
  ${PROJECT_SOURCE_DIR}/host/abort_frame.cpp
  ${PROJECT_SOURCE_DIR}/job/run_job_ranges.cpp
  ${PROJECT_SOURCE_DIR}/lights/footprint_perspective_light.cpp
  ${PROJECT_SOURCE_DIR}/lights/perspective_cone_outline.cpp
  ${PROJECT_SOURCE_DIR}/lights/footprint_orthographic_light.cpp
  ${PROJECT_SOURCE_DIR}/lights/orthographic_cone_outline.cpp
  ${PROJECT_SOURCE_DIR}/boxes/footprint_box.cpp
  ${PROJECT_SOURCE_DIR}/boxes/outline_check.cpp
  ${PROJECT_SOURCE_DIR}/boxes/wide_box_outline.cpp
  ${PROJECT_SOURCE_DIR}/core/host_services.cpp
  ${PROJECT_SOURCE_DIR}/core/temp_array.cpp
)
if(WIN32)
  list(APPEND FOOTPRINT_JOB_SOURCES ${FOOTPRINT_WIN64_SOURCES})
endif()

# The library is loaded into a host that has no C++ runtime to offer it: no exceptions, no RTTI,
# nothing that would need libstdc++ at load time, and no static constructors.
#
# -fno-math-errno: the routines take square roots of negative numbers on purpose (geometry that
# does not exist comes out NaN and drops out later). With errno semantics every such sqrtf leaves
# the inline sqrtss for a call into libm that only sets errno, which nothing here reads. The value
# is the same either way: IEEE square root is correctly rounded, and the libm call returns the
# very NaN the instruction gives. Nothing else in the library touches errno-setting maths.
set(FOOTPRINT_JOB_COMPILE_OPTIONS -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fvisibility=hidden -fvisibility-inlines-hidden -fno-math-errno)

# The one choice of instruction set (core/instruction_set.h): what the processor and the
# operating system run, and the set in use. The job library and the command's picture, which has
# lanes of its own, both take it from here. Built as the library's code is, so it adds nothing to
# the library's boundary.
add_library(footprint_instruction_set STATIC ${PROJECT_SOURCE_DIR}/core/instruction_set.cpp)
target_include_directories(footprint_instruction_set PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(footprint_instruction_set PRIVATE ${FOOTPRINT_JOB_COMPILE_OPTIONS})

# The row-line passes evaluated several lines at a time (core/lanes.h): each kernel is compiled
# once per instruction set, in its own namespace, with only that set's -m flag on that one
# object, so nothing else in the library can pick up an instruction the processor may lack. The
# set is chosen at run time (core/instruction_set.h). -mavx512f also allows FMA; the global
# -ffp-contract=off keeps every product and sum rounded on its own all the same.
set(FOOTPRINT_LANE_KERNELS
  lights/perspective_ball_lines.cpp
  lights/perspective_cone_lines.cpp
  lights/orthographic_ball_lines.cpp
  lights/orthographic_cone_lines.cpp
  boxes/outline_lines.cpp
)
set(FOOTPRINT_LANE_FLAGS_sse2 "")
set(FOOTPRINT_LANE_FLAGS_avx2 -mavx2)
set(FOOTPRINT_LANE_FLAGS_avx512 -mavx512f)
if(WIN32)
  # GCC keeps the Windows x64 stack aligned to 16 bytes only, yet spills 32- and 64-byte vectors
  # with aligned moves; the assembler turns every aligned vector move into an unaligned one, which
  # costs nothing on aligned data.
  list(APPEND FOOTPRINT_LANE_FLAGS_avx2 -Wa,-muse-unaligned-vector-move)
  list(APPEND FOOTPRINT_LANE_FLAGS_avx512 -Wa,-muse-unaligned-vector-move)
endif()
set(FOOTPRINT_LANE_UNITS "")
foreach(set IN ITEMS sse2 avx2 avx512)
  foreach(kernel IN LISTS FOOTPRINT_LANE_KERNELS)
    get_filename_component(name ${kernel} NAME_WE)
    set(unit ${CMAKE_BINARY_DIR}/lanes/${set}/${name}.cpp)
    file(CONFIGURE OUTPUT ${unit}
         CONTENT "#define FOOTPRINT_LANE_NAMESPACE ${set}\n#include \"${kernel}\"\n")
    set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS "${FOOTPRINT_LANE_FLAGS_${set}}")
    list(APPEND FOOTPRINT_LANE_UNITS ${unit})
  endforeach()
endforeach()

# footprint_job_objects(target [definitions...]): the code of one form of the library as an
# object library.
function(footprint_job_objects target)
  add_library(${target} OBJECT ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${FOOTPRINT_JOB_COMPILE_OPTIONS})
  target_link_libraries(${target} PUBLIC footprint_headers footprint_instruction_set
                        PkgConfig::SLEEF)
endfunction()

# The code with its lane kernels, compiled once, shared by the shipped library and by in-process
# unit tests.
footprint_job_objects(footprint_job_objects ${FOOTPRINT_JOB_SOURCES} ${FOOTPRINT_LANE_UNITS})
# The code with the scalar routines as its only path: the lane kernels are neither compiled nor
# referred to (core/instruction_set.h), so nothing of another instruction set is in it.
footprint_job_objects(footprint_scalar_objects ${FOOTPRINT_JOB_SOURCES})
target_compile_definitions(footprint_scalar_objects PUBLIC FOOTPRINT_SCALAR_ONLY)

# The linkers' export lists hold exactly the five export names of the host-name profile.
set(FOOTPRINT_EXPORT_NAMES "")
set(FOOTPRINT_DEF_EXPORTS "")
foreach(name IN LISTS FOOTPRINT_EXPORT_LIST)
  string(APPEND FOOTPRINT_EXPORT_NAMES "    \"${name}\";\n")
  string(APPEND FOOTPRINT_DEF_EXPORTS "    \"${name}\"\n")
endforeach()
set(FOOTPRINT_JOB_ENTRY_SYMBOL ${FOOTPRINT_EXPORT_JOB})
set(FOOTPRINT_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/footprint.map)
file(WRITE ${FOOTPRINT_VERSION_SCRIPT} "{\n  global:\n${FOOTPRINT_EXPORT_NAMES}  local: *;\n};\n")
# The same names for the Windows linker, quoted: its parser would take a name that starts with a
# dot for part of the name before it.
set(FOOTPRINT_DEF_FILE ${CMAKE_BINARY_DIR}/footprint.def)
file(WRITE ${FOOTPRINT_DEF_FILE} "EXPORTS\n${FOOTPRINT_DEF_EXPORTS}")
if(WIN32)
  # The exported job entry is an assembly stub there; it takes its name from the same profile.
  foreach(objects IN ITEMS footprint_job_objects footprint_scalar_objects)
    target_compile_definitions(${objects} PRIVATE
                               FOOTPRINT_JOB_ENTRY_SYMBOL=${FOOTPRINT_JOB_ENTRY_SYMBOL})
  endforeach()
endif()

# footprint_add_job_library(target objects): a form of the library, the exports around the code
# of `objects`. Linked by the C driver so that libstdc++ is never a dependency.
function(footprint_add_job_library target objects)
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/host/exports.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${FOOTPRINT_JOB_COMPILE_OPTIONS})
  target_link_libraries(${target} PRIVATE ${objects} footprint_headers PkgConfig::SLEEF)
  if(WIN32)
    footprint_windows_job_library(${target})
    return()
  endif()
  target_link_libraries(${target} PRIVATE m)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE -Wl,--version-script=${FOOTPRINT_VERSION_SCRIPT}
                      -Wl,--as-needed -Wl,-z,now)
  if(FOOTPRINT_SANITIZE STREQUAL "")
    # Every symbol must resolve inside the library or in SLEEF and the C runtime. (Sanitized
    # builds take the sanitizer runtime from the loading program, so they skip this check.)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${FOOTPRINT_VERSION_SCRIPT})
endfunction()

footprint_add_job_library(footprint footprint_job_objects)
# The shipped library carries a versioned soname like every shared library of the package; a host
# that loads it by its plain name finds it through the link the install puts beside it.
set_target_properties(footprint PROPERTIES VERSION ${PROJECT_VERSION}
                      SOVERSION ${FOOTPRINT_SOVERSION} EXPORT_NAME job)

# The same library with the scalar routines as its only path: the reference the benchmarks
# measure the lane kernels against. Built for the benchmarks and tests; never installed.
footprint_add_job_library(footprint_scalar footprint_scalar_objects)
