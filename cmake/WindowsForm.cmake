# The Windows x64 form, cross-built with mingw-w64 (cmake/mingw-w64-x86_64.cmake, preset
# windows) and run under wine.
#
# The DLL imports nothing: SLEEF is linked statically, and no C or C++ runtime is linked at all
# (-nostdlib), so that the image has no import table. What a runtime would otherwise supply is
# either not needed (no exceptions, no static constructors, no thread-local storage) or written
# here: the DLL entry point and the vector-state stubs (host/abort_frame_win64.S), and the few C
# library routines the code calls (host/c_runtime_win64.S).
set(FOOTPRINT_WIN64_SOURCES ${PROJECT_SOURCE_DIR}/host/abort_frame_win64.S
    ${PROJECT_SOURCE_DIR}/host/c_runtime_win64.S)

enable_language(ASM)

# SLEEF from scripts/build-sleef-windows.sh. The imported target has the name the Linux build
# gets from pkg-config, so the library's build reads the same for both forms.
set(FOOTPRINT_SLEEF_ROOT "${CMAKE_BINARY_DIR}/sleef" CACHE PATH
    "Where scripts/build-sleef-windows.sh put SLEEF for Windows (include/, lib/)")
if(NOT EXISTS "${FOOTPRINT_SLEEF_ROOT}/lib/libsleef.a")
  message(FATAL_ERROR "SLEEF for Windows not found in ${FOOTPRINT_SLEEF_ROOT}: run "
                      "scripts/build-sleef-windows.sh (or scripts/build.sh windows) first")
endif()
add_library(PkgConfig::SLEEF STATIC IMPORTED)
set_target_properties(PkgConfig::SLEEF PROPERTIES
  IMPORTED_LOCATION "${FOOTPRINT_SLEEF_ROOT}/lib/libsleef.a"
  INTERFACE_INCLUDE_DIRECTORIES "${FOOTPRINT_SLEEF_ROOT}/include"
  # Without it sleef.h declares every function dllimport.
  INTERFACE_COMPILE_DEFINITIONS SLEEF_STATIC_LIBS)

# The tests run under wine; ctest prefixes every test command with it.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(FOOTPRINT_WINE NAMES wine64 wine)
  if(FOOTPRINT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FOOTPRINT_WINE})
  endif()
endif()

# Links a job DLL: exactly the exports of footprint.def, no runtime libraries, our own entry
# point. The output is footprint.dll (no "lib" prefix), as hosts look for it.
function(footprint_windows_job_library target)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C PREFIX "")
  target_link_options(${target} PRIVATE -nostdlib -Wl,--entry=DllEntry -Wl,--no-undefined
                      -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc
                      ${FOOTPRINT_DEF_FILE})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${FOOTPRINT_DEF_FILE})
endfunction()
