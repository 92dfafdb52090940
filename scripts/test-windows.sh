#!/usr/bin/env bash
# The Windows x64 form: builds SLEEF for Windows, the DLL and the test suite with mingw-w64, then
# runs the tests under wine in a fresh wine prefix (build-windows/wineprefix), with one wineserver
# kept for the whole run and stopped at the end.
#
# SLEEF's source is the release tarball sleef-3.5.1.tar.gz, taken from $FOOTPRINT_SLEEF_SOURCE or
# from ../shared/third_party/ next to the repository. Without it the stage is skipped with a
# one-line note (exit 0), unless FOOTPRINT_REQUIRE_WINDOWS=1, which makes a missing source fail.
set -euo pipefail
cd "$(dirname "$0")/.."

source="${FOOTPRINT_SLEEF_SOURCE:-$(pwd)/../shared/third_party/sleef-3.5.1.tar.gz}"
if [ ! -f "$source" ]; then
  echo "Windows stage skipped: no SLEEF source at '$source'; set FOOTPRINT_SLEEF_SOURCE to a" \
    "sleef-3.5.1.tar.gz (upstream release 3.5.1) to build and test the Windows form."
  if [ "${FOOTPRINT_REQUIRE_WINDOWS:-0}" = 1 ]; then
    echo "FOOTPRINT_REQUIRE_WINDOWS=1: the Windows stage is required" >&2
    exit 1
  fi
  exit 0
fi
export FOOTPRINT_SLEEF_SOURCE="$source"

scripts/build.sh windows

# The same prefix the windows test preset names, made afresh.
export WINEPREFIX="$(pwd)/build-windows/wineprefix" WINEARCH=win64 WINEDEBUG=-all
rm -rf "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
# One wineserver for the whole run, and wine's own services started by wineboot before any test.
# Left to itself, the server shuts down whenever only those services remain and the next test
# starts it again: a test that connects while it is going away dies at once with "wine client
# error:0: recvmsg: Connection reset by peer", and the test that started the services waits
# seconds for them to let go of its output.
mkdir -p "$WINEPREFIX"  # the server starts in the prefix; wineboot fills it in
wineserver --persistent
wineboot --init >/dev/null 2>&1
ctest --preset windows -j "$(nproc)"

# The plain-C host as a Windows program, against the Linux command's spans of the same scene
# (the Linux builds of scripts/test.sh come first).
wine=$(command -v wine64 || command -v wine)
if [ -x build/bin/footprint ]; then
  tests/host/c_host_matches.sh build/bin/footprint examples/c_host_scene.json \
    build-windows/bin/footprint.dll "$wine" build-windows/bin/c_host.exe
fi

# The DLL under a profile in which every name differs: its exports, the resolver's order and the
# aborts, and the C host under those names.
FOOTPRINT_HOST_NAMES=tests/host/other_names.h FOOTPRINT_BUILD_DIR=build-windows-names \
  scripts/build.sh windows footprint c_host host_test core_test
ctest --test-dir build-windows-names -j "$(nproc)" --output-on-failure --timeout 600 \
  -R '^(library_boundary|Exports\..*|AbortPath\..*)$'
if [ -x build-names/bin/footprint ]; then
  tests/host/c_host_matches.sh build-names/bin/footprint examples/c_host_scene.json \
    build-windows-names/bin/footprint.dll "$wine" build-windows-names/bin/c_host.exe
fi
