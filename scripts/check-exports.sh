#!/bin/sh
# check-exports.sh library header -- fails unless the shared library's
# dynamic symbol table defines exactly the functions the public header
# declares with DRAVI_API: none missing, nothing else.  NM names the nm
# program (default nm).
set -eu
lib=$1
header=$2
nm=${NM:-nm}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# "DRAVI_API type name(" -- the name is the word before the first '('.
sed -n 's/^DRAVI_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$header" |
  sort -u >"$tmp/declared"
"$nm" -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | sed 's/@.*//' |
  sort -u >"$tmp/exported"

if [ ! -s "$tmp/declared" ]; then
  echo "check-exports: no DRAVI_API declaration found in $header" >&2
  exit 1
fi
status=0
extra=$(comm -13 "$tmp/declared" "$tmp/exported")
missing=$(comm -23 "$tmp/declared" "$tmp/exported")
if [ -n "$extra" ]; then
  echo "check-exports: $lib exports symbols the header does not declare:" >&2
  echo "$extra" >&2
  status=1
fi
if [ -n "$missing" ]; then
  echo "check-exports: $lib does not export these functions of the header:" >&2
  echo "$missing" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "check-exports: $(wc -l <"$tmp/exported") symbols, as declared"
exit "$status"
