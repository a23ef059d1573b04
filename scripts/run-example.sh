#!/bin/sh
# run-example.sh -- sets up, builds and runs the main example.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
"$root/build/examples/debug_channel_example"
