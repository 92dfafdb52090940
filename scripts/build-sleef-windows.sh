#!/usr/bin/env bash
# Builds SLEEF for the Windows x64 form from its release tarball, into build-windows/sleef:
#   scripts/build-sleef-windows.sh [TARBALL]
# TARBALL defaults to $FOOTPRINT_SLEEF_SOURCE, then to ../shared/third_party/sleef-3.5.1.tar.gz
# next to the repository. No Debian package carries SLEEF for mingw-w64, so it is built here from
# the same upstream release (3.5.1) as Debian's libsleef-dev, which gives the same sine and
# cosine bits as the Linux form. The source is extracted into the build folder, never into the
# tree.
#
# Result: build-windows/sleef/include/sleef.h and build-windows/sleef/lib/libsleef.a, a static
# library (include it with SLEEF_STATIC_LIBS defined, or sleef.h declares dllimport functions).
# Nothing is rebuilt when that result exists and was made from a tarball with the same digest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

tarball="${1:-${FOOTPRINT_SLEEF_SOURCE:-$root/../shared/third_party/sleef-3.5.1.tar.gz}}"
if [ ! -f "$tarball" ]; then
  echo "SLEEF source not found at '$tarball'" >&2
  exit 2
fi
tarball=$(realpath "$tarball")

work="$root/build-windows/sleef"
digest=$(sha256sum "$tarball" | cut -d' ' -f1)
if [ -f "$work/lib/libsleef.a" ] && [ "$(cat "$work/source.sha256" 2>/dev/null)" = "$digest" ]; then
  echo "SLEEF for Windows is up to date in $work"
  exit 0
fi

rm -rf "$work"
mkdir -p "$work/src"
tar -xzf "$tarball" -C "$work/src" --strip-components=1

# Two changes to the extracted copy, both about building on a Linux host:
# - the header footer is appended with `cat`, not the Windows shell's `type`: the choice must
#   follow the host that runs the build, not the target;
# - SLEEF turns off unwind tables for MinGW, but every function in a Windows x64 image must
#   describe its frame, or a host that unwinds through it (a debugger, a profiler, an exception
#   raised while it runs) cannot.
sed -i 's/(MSVC OR MINGW AND WIN32) OR SLEEF_CLANG_ON_WINDOWS/(MSVC OR MINGW AND CMAKE_HOST_WIN32) OR SLEEF_CLANG_ON_WINDOWS/' \
  "$work/src/src/libm/CMakeLists.txt"
sed -i 's/ -fno-asynchronous-unwind-tables")/")/' "$work/src/Configure.cmake"
grep -q 'MINGW AND CMAKE_HOST_WIN32' "$work/src/src/libm/CMakeLists.txt"
! grep -q 'fno-asynchronous-unwind-tables' "$work/src/Configure.cmake"

options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF
  -DBUILD_DFT=OFF -DBUILD_QUAD=OFF -DBUILD_GNUABI_LIBS=OFF -DBUILD_INLINE_HEADERS=OFF
  -DSLEEF_SHOW_CONFIG=OFF)

# The generators that write sleef.h and the dispatchers run on the build machine.
echo "SLEEF: native generator tools"
cmake -S "$work/src" -B "$work/native" "${options[@]}" >"$work/native.log" 2>&1
cmake --build "$work/native" --target mkrename mkalias mkdisp >>"$work/native.log" 2>&1

# Only the library itself: the DFT helpers include <Windows.h>, which mingw spells windows.h.
echo "SLEEF: the library for x86_64-w64-mingw32"
cmake -S "$work/src" -B "$work/cross" "${options[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DNATIVE_BUILD_DIR="$work/native" >"$work/cross.log" 2>&1
cmake --build "$work/cross" --target sleef >>"$work/cross.log" 2>&1

mkdir -p "$work/include" "$work/lib"
cp "$work/cross/include/sleef.h" "$work/include/"
cp "$work/cross/lib/libsleef.a" "$work/lib/"
echo "$digest" >"$work/source.sha256"
echo "SLEEF for Windows built in $work"
