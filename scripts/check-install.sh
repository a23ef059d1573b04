#!/bin/sh
# check-install.sh build-dir -- installs a built tree into a staging prefix,
# then builds and runs a program against it with find_package(Dravi) and
# checks the pkg-config file.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
stage=$build/stage
rm -rf "$stage" "$build/consumer"
cmake --install "$build" --prefix "$stage" >/dev/null
cmake -S "$root/tests/install_consumer" -B "$build/consumer" \
  -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build "$build/consumer" >/dev/null
LD_LIBRARY_PATH="$stage/lib:${LD_LIBRARY_PATH:-}" "$build/consumer/consumer" >/dev/null
libdir=$(ls -d "$stage"/lib*/pkgconfig | head -n 1)
flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs dravi)
echo "$flags" | grep -q -- "-ldravi"
# The flags point into the staging prefix, wherever the build was configured.
real_stage=$(cd "$stage" && pwd -P)
for dir in $(echo "$flags" | tr ' ' '\n' | sed -n 's/^-[IL]//p'); do
  case "$(cd "$dir" 2>/dev/null && pwd -P)" in
    "$real_stage"/*) ;;
    *) echo "install check: pkg-config gives $dir, outside $stage" >&2; exit 1 ;;
  esac
done
echo "install check: passed"
