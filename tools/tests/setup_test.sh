#!/usr/bin/env bash
# The set-up command on a machine that lacks the build tools: with a PATH that holds only the few
# commands the script itself needs, it installs nothing, prints the one apt-get line that would
# install what is missing, and ends with status 1 because the build cannot go on.
#
#   setup_test.sh SETUP_SCRIPT
set -euo pipefail
setup=$1
bin=$(mktemp -d "${TMPDIR:-/tmp}/setup_test.XXXXXX")
trap 'rm -rf "$bin"' EXIT
for tool in bash dirname id dpkg-query grep sed; do
  path=$(command -v "$tool") || { echo "setup_test: $tool is not on this machine"; exit 1; }
  ln -s "$path" "$bin/$tool"
done

status=0
PATH="$bin" "$bin/bash" "$setup" --dry-run --no-build > "$bin/out" 2> "$bin/err" || status=$?
[ "$status" -eq 1 ] || { echo "setup: exit status $status, wanted 1"; cat "$bin/err"; exit 1; }
[ ! -s "$bin/out" ] || { echo "setup wrote to standard output:"; cat "$bin/out"; exit 1; }
line=$(sed -n 2p "$bin/err")
case "$line" in
  "  apt-get install --no-install-recommends cmake g++ make"*"help2man chromium") ;;
  *) echo "setup: the apt-get line is [$line]"; cat "$bin/err"; exit 1 ;;
esac
head -n 1 "$bin/err" | grep -qx "setup: to install what is missing, run:" ||
  { echo "setup: the first line is not the announcement"; cat "$bin/err"; exit 1; }
sed -n 3p "$bin/err" | grep -q "^setup: the build and the tests need cmake g++ make" ||
  { echo "setup: the third line does not say what the build needs"; cat "$bin/err"; exit 1; }
echo "setup printed: $line"
