#!/bin/sh
# run-tests.sh -- sets up, then builds and runs the whole test suite twice:
# plainly, and with AddressSanitizer + UndefinedBehaviorSanitizer; then
# the tests of handles on several threads, with the index library and
# lookup tests they rest on, under ThreadSanitizer.  Any sanitizer report
# fails the run.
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

# Only the programs of these tests are built: the whole suite under
# ThreadSanitizer would cost more than it finds.
echo "== thread sanitizer build"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVI_TSAN=ON >/dev/null
cmake --build "$root/build-tsan" -j"$jobs" --target threads_test index_threads_test btree_test \
  base_test lookup_test reopen_lookup_test >/dev/null
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" \
  -R '^(Threads|btree(Pool|Ops)\.|Trace\.|Handle\.|Lookup|ReopenedDatabase\.)'
