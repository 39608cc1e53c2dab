#!/usr/bin/env bash
# The main job on the example hillslope: the generator writes the same files on every machine, the
# first rnftest run builds the tables shown in expected/, the second reads them back.
#
#   example_test.sh GENERATOR RNFTEST
set -euo pipefail
generator=$1
rnftest=$2
expected="$(cd "$(dirname "$0")" && pwd)/expected"
work=$(mktemp -d "${TMPDIR:-/tmp}/example_test.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$generator" "$work"
cd "$work"
(find . -type f | LC_ALL=C sort | xargs sha256sum) > "$work.sums"
diff -u "$expected/inputs.sha256" "$work.sums"
rm -f "$work.sums"

status=0
"$rnftest" "Example hillslope 04, west field" 12.5 > first.txt 2> first.err || status=$?
[ "$status" -eq 0 ] || { echo "first run: exit status $status"; cat first.err; exit 1; }
[ ! -s first.err ] || { echo "first run wrote to standard error:"; cat first.err; exit 1; }
diff -u "$expected/first.txt" first.txt
for t in rnfslope.tab coef_a.tab; do diff -u "$expected/$t" "$t"; done
diff -u "$expected/compare_first.tab" compare.tab

"$rnftest" "Example hillslope 04, west field" 12.5 > second.txt 2> second.err
[ ! -s second.err ] || { echo "second run wrote to standard error:"; cat second.err; exit 1; }
diff -u "$expected/second.txt" second.txt
for t in rnfslope.tab coef_a.tab; do diff -u "$expected/$t" "$t"; done
# The coefficients read back carry the 4 decimals of their file: a prediction may move in its last digit.
diff -u "$expected/compare_second.tab" compare.tab
echo "example: generator output, both runs and all three tables as expected"
