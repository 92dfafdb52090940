#!/usr/bin/env bash
# Builds the job fuzzer (clang, preset fuzz), replays the committed seed and regression inputs,
# then fuzzes for SECONDS (default 60): scripts/fuzz.sh [SECONDS]
#
# New corpus entries collect in fuzz-corpus-work/ (not committed), so a longer run picks up where
# the last one stopped. An input that makes the fuzzer fail is written to fuzz-corpus-work/crashes/;
# once the fault is mended, add it to tests/fuzz/regressions/ so that every run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/build.sh fuzz
fuzzer=build-fuzz/bin/job_fuzzer
work=fuzz-corpus-work
mkdir -p "$work/corpus" "$work/crashes"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
options=(-max_len=1024 -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$work/crashes/")

echo "replaying tests/fuzz/seeds and tests/fuzz/regressions"
"$fuzzer" "${options[@]}" -runs=0 tests/fuzz/seeds tests/fuzz/regressions

echo "fuzzing for ${seconds} s"
"$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  "$work/corpus" tests/fuzz/seeds tests/fuzz/regressions
