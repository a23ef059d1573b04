#!/bin/sh
# check-layers.sh -- fails when a folder of src/library includes a folder
# above it, or when an exported Dravi_ function is defined outside api/.
#
# The layers, from the bottom up.  A folder may include its own headers,
# those of the folders before it in this list, and the public header
# (dravi/dravi.h).  docs/architecture.md explains each layer.
LAYERS="base btree avl dravidb drl treebase mslex loader check parser surface transducer api"

set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src/library"

status=0
rank() {
  i=0
  for layer in $LAYERS; do
    if [ "$layer" = "$1" ]; then echo "$i"; return; fi
    i=$((i + 1))
  done
  echo -1
}

for dir in */; do
  dir=${dir%/}
  own=$(rank "$dir")
  if [ "$own" -lt 0 ]; then
    echo "check-layers: folder src/library/$dir is not in the layer list" >&2
    status=1
    continue
  fi
  for file in "$dir"/*.h "$dir"/*.cpp "$dir"/*.inc; do
    [ -f "$file" ] || continue
    # Quoted includes with a folder: "folder/name.h".
    for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/[^"]*".*/\1/p' "$file"); do
      [ "$target" = dravi ] && continue
      [ "$target" = "$dir" ] && continue
      other=$(rank "$target")
      if [ "$other" -lt 0 ]; then
        echo "check-layers: $file includes unknown folder $target" >&2
        status=1
      elif [ "$other" -gt "$own" ]; then
        echo "check-layers: $file includes $target/, a layer above $dir/" >&2
        status=1
      fi
    done
  done
done

# Exported functions are defined in api/ only: the modules below offer
# internal functions, and api/ wraps them with the exported conventions.
defs=$(grep -n '^[A-Za-z].*[ *]Dravi_[A-Za-z0-9]*(.*[^;]$' */*.cpp | grep -v '^api/' || true)
if [ -n "$defs" ]; then
  echo "check-layers: exported functions defined outside api/:" >&2
  echo "$defs" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "check-layers: $(echo $LAYERS | wc -w) layers, no include goes up"
exit "$status"
