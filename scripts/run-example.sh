#!/bin/sh
# run-example.sh -- sets up, builds, makes a database from the sample
# grammar and looks up a sample sentence with the dravi tool.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
dravi="$root/build/tools/dravi"
db="$root/build/english"
"$dravi" create "$db" "$root/grammars/features.xml" "$root/grammars/lexicon.xml"
sentence=${1:-"The dogs walked quickly to the old houses."}
echo "lookup: $sentence"
"$dravi" lookup "$db" "$sentence"
