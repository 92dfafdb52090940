#!/usr/bin/env bash
# The shipped library's dynamic boundary: exactly the five exports, and nothing needed at load
# time but the C runtime and SLEEF (no C++ runtime). The five names are read from the
# build's host-name header (footprint/host_names.h). Usage: check_library.sh LIBRARY HEADER
set -euo pipefail
library="$1"
header="$2"

exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
expected=$(sed -n 's/^#define FOOTPRINT_EXPORT_[A-Z_]* "\([^"]*\)"$/\1/p' "$header" | sort)
if [ "$(echo "$expected" | wc -l)" -ne 5 ]; then
  printf 'expected five export names in %s, found:\n%s\n' "$header" "$expected"
  exit 1
fi
if [ "$exports" != "$expected" ]; then
  printf 'exports differ:\n%s\nexpected:\n%s\n' "$exports" "$expected"
  exit 1
fi

needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
for lib in $needed; do
  case "$lib" in
    libc.so.*|libsleef.so.*) ;;
    *) printf 'unexpected load-time dependency: %s\n' "$lib"; exit 1 ;;
  esac
done
echo "exports and dependencies as expected: $(echo $needed)"
