#!/usr/bin/env bash
# From a fresh machine to the demo: installs the packages, builds the footprint command and the
# job library (nothing else), and runs `footprint demo`, which prints a summary and writes
# footprint-demo.png here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target footprint_command footprint -j "$(nproc)"
build/bin/footprint demo "$@"
