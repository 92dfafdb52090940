# Cross-building the Windows x64 form with Debian's mingw-w64 (package g++-mingw-w64-x86-64).
#
# The posix thread variant of the compilers: the runtime and the tests use std::thread and
# std::mutex, which the posix variant's libstdc++ provides through winpthreads. The job library
# links no runtime library at all, so the variant does not reach it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FOOTPRINT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FOOTPRINT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FOOTPRINT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FOOTPRINT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FOOTPRINT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
