#!/usr/bin/env bash
# A profile of host names that the build cannot honour is refused when the build is configured,
# with the file, the line and the macro. Each case edits a copy of the default profile and runs
# the profile check of cmake/HostNames.cmake on it. Usage: host_names_refusals.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
default="$source_dir/cmake/host-names/default.h"
line_of() { grep -n "^#define $1 " "$default" | cut -d: -f1; }
long=$(printf 'x%.0s' $(seq 256))

failures=0
# refuse NAME EXPECTED-TEXT: the edited profile in $work/p.h must be refused with EXPECTED-TEXT.
refuse() {
  if output=$(cmake -DPROFILE="$work/p.h" -P "$source_dir/cmake/HostNames.cmake" 2>&1); then
    echo "FAIL $1: accepted"
    failures=$((failures + 1))
  # CMake wraps its messages at spaces; joined up again, they read as written.
  elif ! grep -qF -- "$2" <<<"$(tr -s ' \n' '  ' <<<"$output")"; then
    printf 'FAIL %s: expected "%s" in:\n%s\n' "$1" "$2" "$output"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
edit() { sed "$1" "$default" >"$work/p.h"; }

free=$(line_of FOOTPRINT_SERVICE_FREE)
edit "/^#define FOOTPRINT_SERVICE_FREE /d"
refuse "missing macro" "p.h: FOOTPRINT_SERVICE_FREE is not defined"
edit "\$a #define FOOTPRINT_SERVICE_FREE \"Again::Free\""
refuse "repeated macro" "FOOTPRINT_SERVICE_FREE is defined again (first on line $free)"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE \"Host.\"Memory\"::Free\"/"
refuse "quote" "p.h:$free: FOOTPRINT_SERVICE_FREE holds a double quote"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE \"Host\\\\\\\\Free\"/"
refuse "backslash" "p.h:$free: FOOTPRINT_SERVICE_FREE holds a backslash"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE \"Host\tFree\"/"
refuse "tab" "p.h:$free: FOOTPRINT_SERVICE_FREE holds a control character"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE \"Host$(printf '\033')Free\"/"
refuse "escape character" "p.h:$free: FOOTPRINT_SERVICE_FREE holds a control character"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE \"$long\"/"
refuse "256 bytes" "p.h:$free: FOOTPRINT_SERVICE_FREE is 256 bytes long; at most 255"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE \"\"/"
refuse "empty" "p.h:$free: FOOTPRINT_SERVICE_FREE is empty"
edit "s/^#define FOOTPRINT_SERVICE_FREE .*/#define FOOTPRINT_SERVICE_FREE Host.Memory::Free/"
refuse "not a string" "p.h:$free: FOOTPRINT_SERVICE_FREE must be one string literal"
setup=$(line_of FOOTPRINT_EXPORT_SETUP_EXTRA)
edit "s/^#define FOOTPRINT_EXPORT_SETUP_EXTRA .*/#define FOOTPRINT_EXPORT_SETUP_EXTRA \"lib.initialize\"/"
refuse "two exports, one name" \
  "p.h:$setup: FOOTPRINT_EXPORT_SETUP_EXTRA has the same name as FOOTPRINT_EXPORT_INITIALIZE (line $(line_of FOOTPRINT_EXPORT_INITIALIZE))"
edit "s/^#define FOOTPRINT_EXPORT_SETUP_EXTRA .*/#define FOOTPRINT_EXPORT_SETUP_EXTRA \"lib setup\"/"
refuse "export that is no symbol" "p.h:$setup: FOOTPRINT_EXPORT_SETUP_EXTRA must be a symbol name"
edit "\$a #define FOOTPRINT_SERVICE_RESIZE \"Host.Memory::Resize\""
refuse "unknown macro" "FOOTPRINT_SERVICE_RESIZE is not one of the host's names"
edit "\$a int x;"
refuse "other code" "expected a line of the form #define"

# The two out-of-memory names may be left out; the default profile and the test profile pass.
edit "/^#define FOOTPRINT_ABORT_\(OUT_OF_MEMORY\|TEMP_ALLOCATOR_NO_MEMORY\) /d"
cmake -DPROFILE="$work/p.h" -P "$source_dir/cmake/HostNames.cmake" >/dev/null || failures=$((failures + 1))
for profile in "$default" "$source_dir/tests/host/other_names.h"; do
  cmake -DPROFILE="$profile" -P "$source_dir/cmake/HostNames.cmake" >/dev/null ||
    failures=$((failures + 1))
done
exit $((failures > 0))
