#!/usr/bin/env bash
# The example generators' command lines: --help and -h print the usage and make nothing; an argument
# that begins with "-" is refused and makes nothing, never a folder of that name.
#
#   usage_test.sh GENERATOR...
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/usage_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
for generator in "$@"; do
  name=$(basename "$generator")
  for help in --help -h; do
    out=$("$generator" "$help")
    [ "$(printf '%s\n' "$out" | head -n 1)" = "Usage: $name FOLDER [SEED]" ] || { echo "$name $help: $out"; exit 1; }
    "$generator" out "$help" > /dev/null
  done
  for bad in "-x" "--seed"; do
    status=0
    err=$("$generator" "$bad" 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 1 ] || { echo "$name $bad: exit status $status"; exit 1; }
    [ "$err" = "$name: $bad: no such option (--help tells the usage); a folder whose name begins with - is written ./$bad" ] \
      || { echo "$name $bad: $err"; exit 1; }
  done
  status=0
  "$generator" out -5 2>/dev/null || status=$?
  [ "$status" -eq 1 ] || { echo "$name out -5: exit status $status"; exit 1; }
  [ -z "$(ls -A)" ] || { echo "$name left: $(ls -A)"; exit 1; }
done
echo "generators: --help prints the usage, an option-like argument is refused, nothing is made"
