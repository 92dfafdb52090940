#!/usr/bin/env bash
# The Windows DLL's boundary: exactly the five exports under their exact names, and an import
# table with no entry at all (no DLL, not even the C runtime). The five names are read from the
# build's host-name header (footprint/host_names.h).
# Every function of the image, SLEEF's included, must have unwind data (.pdata), since a host
# may unwind through any of them. Usage:
#   check_library_windows.sh OBJDUMP NM LIBRARY HEADER
set -euo pipefail
objdump="$1"
nm="$2"
library="$3"
header="$4"

headers=$("$objdump" -p "$library")
exports=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort)
expected=$(sed -n 's/^#define FOOTPRINT_EXPORT_[A-Z_]* "\([^"]*\)"$/\1/p' "$header" | sort)
if [ "$(echo "$expected" | wc -l)" -ne 5 ]; then
  printf 'expected five export names in %s, found:\n%s\n' "$header" "$expected"
  exit 1
fi
if [ "$exports" != "$expected" ]; then
  printf 'exports differ:\n%s\nexpected:\n%s\n' "$exports" "$expected"
  exit 1
fi

# The linker always ends the import directory with one all-zero descriptor; anything before it
# is an imported DLL.
# Here-strings, not pipes, feed every `grep -q`: it stops reading at its first match, and under
# pipefail the writer's broken pipe would turn that match into a failure.
if grep -q 'DLL Name:' <<<"$headers"; then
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
if grep -qE ' \.(CRT|ctors|init_array|tls)' <<<"$("$objdump" -h "$library")"; then
  echo 'the library has sections of code run at load time'
  exit 1
fi
# Function symbols (the debug build keeps them) against the start addresses in .pdata. The
# linker's own markers of the (empty) constructor lists are labels, not functions.
starts=$("$objdump" -x "$library" | sed -n '/The Function Table/,/^$/p' | awk 'NR > 2 {print $2}')
functions=$("$nm" "$library" | awk '$2 ~ /^[tT]$/ && NF == 3 && $3 !~ /^(\.text|_*[CD]TOR_LIST__)$/')
if [ -z "$functions" ]; then
  echo 'no function symbols to check the unwind data against'
  exit 1
fi
missing=$(printf '%s\n' "$functions" | while read -r address _ name; do
  grep -qx "$address" <<<"$starts" || echo "$name"
done)
if [ -n "$missing" ]; then
  printf 'functions without unwind data:\n%s\n' "$missing"
  exit 1
fi
echo "exports as expected; no imports; $(printf '%s\n' "$functions" | wc -l) functions, all with unwind data"
