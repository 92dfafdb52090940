#!/usr/bin/env bash
# Configures and builds one preset (default, asan, tsan, fuzz or windows): scripts/build.sh [PRESET]
# The windows preset first builds SLEEF for Windows (scripts/build-sleef-windows.sh), which needs
# its source tarball: see that script.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
if [ "$preset" = windows ]; then
  scripts/build-sleef-windows.sh
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
