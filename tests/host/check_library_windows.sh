#!/usr/bin/env bash
# The Windows DLL's boundary: exactly the five exports under their exact names, and an import
# table with no entry at all (no DLL, not even the C runtime). Usage:
#   check_library_windows.sh OBJDUMP LIBRARY
set -euo pipefail
objdump="$1"
library="$2"

headers=$("$objdump" -p "$library")
exports=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort)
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

# The linker always ends the import directory with one all-zero descriptor; anything before it
# is an imported DLL.
if printf '%s\n' "$headers" | grep -q 'DLL Name:'; then
  printf 'the library imports:\n%s\n' "$(printf '%s\n' "$headers" | grep 'DLL Name:')"
  exit 1
fi
descriptors=$(printf '%s\n' "$headers" | sed -n '/The Import Tables/,/^$/p' |
  grep -cE '^[[:space:]]*[0-9a-f]{8}[[:space:]]' || true)
if [ "$descriptors" -gt 1 ]; then
  printf 'unexpected import descriptors:\n%s\n' "$(printf '%s\n' "$headers" |
    sed -n '/The Import Tables/,/^$/p')"
  exit 1
fi

# Nothing may run at load time but the entry point, which only says yes: no TLS directory (whose
# callbacks would run) and no sections of static constructors.
tls=$(printf '%s\n' "$headers" | sed -n 's/^Entry 9 \([0-9a-f]*\) \([0-9a-f]*\) .*/\1 \2/p')
if [ "$tls" != "0000000000000000 00000000" ]; then
  echo "the library has a TLS directory: $tls"
  exit 1
fi
if "$objdump" -h "$library" | grep -qE ' \.(CRT|ctors|init_array|tls)'; then
  echo 'the library has sections of code run at load time'
  exit 1
fi
echo "exports as expected; no imports"
