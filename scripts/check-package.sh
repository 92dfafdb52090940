#!/usr/bin/env bash
# The installed package, taken the way an engine programmer takes it. For GCC and for clang: a
# Release build of the library, the runtime and the command only, installed into a temporary
# prefix; then examples/minimal_host.cpp is built outside the tree against that prefix, once
# through find_package(footprint) linking footprint::runtime and once through pkg-config, and
# run: by default it loads the installed job library, and it must exit 0 and print the same
# answer both ways. A plain build with no warning flags of ours as errors, as a consumer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for compiler in gcc clang; do
  case "$compiler" in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
  esac
  printf -- '--- %s ---\n' "$compiler"
  prefix="$work/$compiler/prefix"
  build="$work/$compiler/build"
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DFOOTPRINT_BUILD_TESTS=OFF -DFOOTPRINT_BUILD_BENCH=OFF -DFOOTPRINT_BUILD_EXAMPLES=OFF \
    >/dev/null
  cmake --build "$build" -j "$(nproc)"
  cmake --install "$build" >/dev/null
  "$prefix/bin/footprint" --version

  # Through CMake's package: find_package(footprint) and the namespaced runtime target.
  consumer="$work/$compiler/consumer"
  mkdir -p "$consumer"
  cat >"$consumer/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(minimal_host_consumer CXX)
find_package(footprint ${FOOTPRINT_CHECK_VERSION:-0.1} REQUIRED)
add_executable(minimal_host "$source_dir/examples/minimal_host.cpp")
target_link_libraries(minimal_host PRIVATE footprint::runtime)
EOF
  cmake -S "$consumer" -B "$consumer/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$consumer/build" >/dev/null
  "$consumer/build/minimal_host" >"$work/$compiler/cmake.txt"

  # Through pkg-config, with the job library's path given on the command line.
  pc_dir=$(dirname "$(find "$prefix" -name footprint.pc)")
  libdir=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir footprint)
  job_library=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=joblibrary footprint)
  # shellcheck disable=SC2046  # pkg-config prints several flags
  "$cxx" -std=c++20 "$source_dir/examples/minimal_host.cpp" -o "$work/$compiler/minimal_host" \
    $(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs footprint) -Wl,-rpath,"$libdir"
  "$work/$compiler/minimal_host" "$job_library" >"$work/$compiler/pkg-config.txt"

  cmp "$work/$compiler/cmake.txt" "$work/$compiler/pkg-config.txt"
  printf 'minimal_host ran through find_package and pkg-config: %s lines each\n' \
    "$(wc -l <"$work/$compiler/cmake.txt")"
done
