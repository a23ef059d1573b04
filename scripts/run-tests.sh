#!/bin/sh
# run-tests.sh -- sets up, then builds and runs the whole test suite twice:
# plainly, and with AddressSanitizer + UndefinedBehaviorSanitizer.  Any
# sanitizer report fails the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== layers"
"$root/scripts/check-layers.sh"

echo "== plain build"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"
"$root/scripts/check-install.sh" "$root/build"

echo "== sanitizer build"
"$root/scripts/build.sh" "$root/build-asan" -DDRAVI_SANITIZE=ON
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
