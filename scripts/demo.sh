#!/usr/bin/env bash
# From a fresh machine to the demo: installs the packages, builds, and runs `footprint demo`,
# which prints a summary and writes footprint-demo.png here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
build/bin/footprint demo "$@"
