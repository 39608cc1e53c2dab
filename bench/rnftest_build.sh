#!/usr/bin/env bash
# rnftest's calibration build (both tables absent: ten passes over the 30 year files, the
# coefficient fit and the comparison) and its read-back run (both tables present) against `cat` of
# the 30 year files to /dev/null, on the example hillslope and on the same hillslope with year
# files four times longer; and the peak memory of each build.
#
#   bench/rnftest_build.sh [BUILD_DIR] [PAIRS]
#
# BUILD_DIR holds the built programs (default: build; targets rnftest and hillslope_example). Each
# comparison runs PAIRS pairs (default 21, at least 15) after a warm-up that brings the files into
# the page cache. Targets: the build at most 2 times cat (also with the longer files), the read-back
# at most 0.5 times cat. Exit status 1 when a target is not met.
set -euo pipefail

build=${1:-build}
pairs=${2:-21}
here=$(cd "$(dirname "$0")" && pwd)
rnftest=$(realpath "$build/rnftest/rnftest")
generator=$(realpath "$build/tools/hillslope_example")
# shellcheck source=bench/pairs.sh
. "$here/pairs.sh"

bench_start rnftest_build "$pairs" "$rnftest" "$generator"
work=$BENCH_TMP
"$generator" "$work/gen" > /dev/null

# The timed files are copies made with cp, laid out in the page cache as any file read from disk.
cp -r "$work/gen" "$work/x1"
mkdir -p "$work/x4/events"
cp "$work/gen/infile" "$work/gen"/*.sol "$work/gen"/*.obs "$work/x4/"
for f in "$work/gen/events"/*.dat; do
    { head -n 1 "$f"; for i in 1 2 3 4; do tail -n +2 "$f"; done; } > "$work/long.gen"
    cp "$work/long.gen" "$work/x4/events/$(basename "$f")"
done
rm -rf "$work/gen" "$work/long.gen"

nothing() { :; }
no_tables() { rm -f rnfslope.tab coef_a.tab; }
run_cat() { cat "${files[@]}" > /dev/null; }
run_rnftest() { "$rnftest" "bench" 12.5 > /dev/null; }
met=0

for k in 1 4; do
    cd "$work/x$k"
    files=(events/*.dat)
    bytes=$(cat "${files[@]}" | wc -c)
    records=$(cat "${files[@]}" | wc -l)
    echo "rnftest on the example hillslope, year files ${k}x: ${#files[@]} files, $records records, $bytes bytes"
    run_cat; no_tables; run_rnftest  # warm-up
    echo " full build (both tables absent)"
    bench_pairs "$pairs" no_tables run_cat run_rnftest
    bench_report "cat of the year files" "rnftest, full build" 2 || met=1
    no_tables
    peak=$(bench_peak_kib "$rnftest" "bench" 12.5)
    printf '  peak resident memory of a full build: %.1f MiB\n' "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
    echo " read-back (both tables present)"
    run_rnftest
    bench_pairs "$pairs" nothing run_cat run_rnftest
    bench_report "cat of the year files" "rnftest, read-back" 0.5 || met=1
done
exit "$met"
