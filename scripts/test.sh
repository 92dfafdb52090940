#!/usr/bin/env bash
# From a fresh machine to a passing test suite: installs the packages, then builds and runs the
# tests plainly and again under AddressSanitizer + UndefinedBehaviorSanitizer, each in its own
# build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

stage() { printf '\n=== %s ===\n' "$1"; }

stage "plain build and tests"
scripts/build.sh default
ctest --preset default -j "$(nproc)"

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$(nproc)"

stage "all stages passed"
