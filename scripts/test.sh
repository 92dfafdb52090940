#!/usr/bin/env bash
# From a fresh machine to a passing test suite: installs the packages, checks the formatting,
# builds and runs the tests plainly, builds the installed package with GCC and with clang and
# consumes it from outside the tree, runs the tests under AddressSanitizer +
# UndefinedBehaviorSanitizer and the multi-threaded ones under ThreadSanitizer, each in its own
# build folder; last, a bounded run of the job fuzzer (FUZZ_SECONDS, default 60) after replaying
# its committed inputs. docs/reliability.md says what each stage checks. The Windows x64 form is
# built and tested under wine when SLEEF's source tarball is found (scripts/test-windows.sh says
# where it looks); otherwise that stage says so and is skipped, unless FOOTPRINT_REQUIRE_WINDOWS=1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

stage() { printf '\n=== %s ===\n' "$1"; }

stage "formatting: clang-format 14 with the committed .clang-format"
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

stage "plain build and tests"
scripts/build.sh default
ctest --preset default -j "$(nproc)"

stage "the plain-C host: strict C11 with gcc and clang, spans equal to the runtime's"
for cc in gcc clang; do
  "$cc" -std=c11 -Wall -Wextra -Werror -I include -I build/include examples/c_host.c \
    -o "build/c_host_$cc" -ldl -lpthread -lm
  tests/host/c_host_matches.sh build/bin/footprint examples/c_host_scene.json \
    build/lib/libfootprint.so "build/c_host_$cc"
done

stage "host names: the library built under a profile in which every name differs"
# Only what the checks need, in a build folder of its own: the library, the command, the C host
# and the two test programs whose checks depend on the names.
FOOTPRINT_HOST_NAMES=tests/host/other_names.h FOOTPRINT_BUILD_DIR=build-names \
  scripts/build.sh default footprint footprint_command c_host host_test core_test
ctest --test-dir build-names -j "$(nproc)" --output-on-failure \
  -R '^(library_boundary|c_host|Exports\..*|AbortPath\..*)$'

stage "installed package: GCC and clang Release builds, consumed by find_package and pkg-config"
scripts/check-package.sh

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$(nproc)"

stage "ThreadSanitizer: the tests that run the job on two workers"
scripts/build.sh tsan
# The in-process unit tests never start a thread; everything else runs the runtime's workers.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --preset tsan -j "$(nproc)" \
  -LE '^(core_test|job_test|boxes_test|lights_perspective_test|lights_orthographic_test)$'

stage "Windows x64 form: cross-built with mingw-w64, tests under wine"
scripts/test-windows.sh

stage "job fuzzer: committed inputs, then ${FUZZ_SECONDS:-60} s of fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

stage "all stages passed"
