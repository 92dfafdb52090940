#!/usr/bin/env bash
# The plain-C host against the runtime: examples/c_host.c builds its scene's record by the
# documented recipe and serves the services itself, and its spans must equal, byte for byte, the
# command's spans of the same scene (examples/c_host_scene.json). Then the same host with a
# failing allocation must see the out-of-memory abort with its frame chain restored.
# Usage: c_host_matches.sh FOOTPRINT_COMMAND SCENE LIBRARY C_HOST_COMMAND...
# (C_HOST_COMMAND may start with an emulator, e.g. wine64 c_host.exe.)
set -euo pipefail
command="$1"
scene="$2"
library="$3"
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$command" run "$scene" --threads 2 --spans "$work/runtime.csv" --quiet >/dev/null
"$@" "$library" >"$work/c_host.csv" 2>"$work/c_host.err" || {
  cat "$work/c_host.err"
  exit 1
}
if ! cmp -s "$work/runtime.csv" "$work/c_host.csv"; then
  echo "the C host's spans differ from the runtime's:"
  diff "$work/runtime.csv" "$work/c_host.csv" | head -20
  exit 1
fi
"$@" "$library" --fail-allocation >/dev/null 2>"$work/abort.err" || {
  cat "$work/abort.err"
  exit 1
}
echo "C host: $(($(wc -l <"$work/c_host.csv") - 1)) span lines equal to the runtime's; $(head -1 "$work/abort.err")"
