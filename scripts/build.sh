#!/usr/bin/env bash
# Configures and builds one preset (default, asan, tsan, fuzz or windows), all of it or only the
# targets named: scripts/build.sh [PRESET [TARGET...]]
# The windows preset first builds SLEEF for Windows (scripts/build-sleef-windows.sh), which needs
# its source tarball: see that script.
#
# Environment: FOOTPRINT_HOST_NAMES, a profile of the host's names (cmake/host-names/default.h
# shows the form), is passed on to the build; FOOTPRINT_BUILD_DIR builds in that folder instead
# of the preset's own (a build under other names keeps its own folder).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
shift || true
if [ "$preset" = windows ]; then
  scripts/build-sleef-windows.sh
fi
settings=()
if [ -n "${FOOTPRINT_HOST_NAMES:-}" ]; then
  settings+=(-DFOOTPRINT_HOST_NAMES="$(realpath "$FOOTPRINT_HOST_NAMES")")
fi
if [ -n "${FOOTPRINT_BUILD_DIR:-}" ]; then
  settings+=(-B "$FOOTPRINT_BUILD_DIR")
  # The Windows form takes SLEEF from where build-sleef-windows.sh put it.
  if [ "$preset" = windows ]; then settings+=(-DFOOTPRINT_SLEEF_ROOT="$(pwd)/build-windows/sleef"); fi
fi
cmake --preset "$preset" "${settings[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
if [ -n "${FOOTPRINT_BUILD_DIR:-}" ]; then
  cmake --build "$FOOTPRINT_BUILD_DIR" -j "$(nproc)" "${targets[@]}"
else
  cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
fi
