#!/bin/sh
# setup.sh -- installs what building and testing Dravi needs on a Debian
# machine.  Idempotent: when everything is present it only checks and
# prints nothing.  Runs apt-get as root (or through sudo) when something is
# missing.
set -eu

# unicode-data lets a test check the case table against the Unicode data;
# hunspell and its dictionaries are the peer of the lookup benchmark and the
# source of the import check.
PACKAGES="g++ cmake make pkg-config googletest libgtest-dev libxml2-dev tcl-dev
  unicode-data hunspell hunspell-en-us hunspell-de-de libhunspell-dev"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

echo "setup: installing$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "setup: need root to install:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
