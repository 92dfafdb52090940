#!/usr/bin/env bash
# The shipped library's dynamic boundary: exactly the five exports, and nothing needed at load
# time but the C runtime and SLEEF (no C++ runtime). Usage: check_library.sh LIBRARY
set -euo pipefail
library="$1"

exports=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
expected=$(printf '%s\n' \
  a6f5259e22ed809ef3937424c4bd686d \
  lib.initialize \
  lib.initialize.externals.a6f5259e22ed809ef3937424c4bd686d \
  lib.initialize.statics.a6f5259e22ed809ef3937424c4bd686d \
  lib.setup_extra | sort)
if [ "$exports" != "$expected" ]; then
  printf 'exports differ:\n%s\nexpected:\n%s\n' "$exports" "$expected"
  exit 1
fi

needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
for lib in $needed; do
  case "$lib" in
    libc.so.*|libm.so.*|libsleef.so.*) ;;
    *) printf 'unexpected load-time dependency: %s\n' "$lib"; exit 1 ;;
  esac
done
echo "exports and dependencies as expected: $(echo $needed)"
