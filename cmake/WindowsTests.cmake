# The test suite of the Windows form: cross-built, linked statically (wine then needs no mingw
# DLLs) and run under wine, which ctest puts in front of every test command
# (CMAKE_CROSSCOMPILING_EMULATOR, cmake/WindowsForm.cmake).

# GoogleTest from the sources Debian's googletest package ships for exactly this, built with the
# cross compilers and without the project's warning flags, which are not its own.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(FOOTPRINT_SAVED_OPTIONS COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${FOOTPRINT_SAVED_OPTIONS}")

# Each test its own CTest case, as on Linux; the list is read at test time, under wine.
function(footprint_windows_test name)
  target_link_options(${name} PRIVATE -static)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES LABELS "${name}")
endfunction()

# The DLL's boundary as objdump reads it: the five exports and no import at all.
function(footprint_windows_boundary_test)
  add_test(NAME library_boundary
           COMMAND ${PROJECT_SOURCE_DIR}/tests/host/check_library_windows.sh
                   ${CMAKE_OBJDUMP} ${CMAKE_NM} $<TARGET_FILE:footprint>
                   ${FOOTPRINT_HOST_NAMES_HEADER})
endfunction()

# The scripted job library gets the same entry stubs and link as the shipped one.
function(footprint_windows_scripted_job target)
  target_sources(${target} PRIVATE ${FOOTPRINT_WIN64_SOURCES})
  target_compile_definitions(${target} PRIVATE
                             FOOTPRINT_JOB_ENTRY_SYMBOL=${FOOTPRINT_JOB_ENTRY_SYMBOL})
  footprint_windows_job_library(${target})
endfunction()

# The tests use M_PI, which mingw's math.h, like the C standard, defines only on request.
add_compile_definitions(_USE_MATH_DEFINES)
