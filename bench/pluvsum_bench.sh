#!/usr/bin/env bash
# Converts a large hourly rain file (60 years of hour records by default) with pluvsum and times it
# against `cat` of the same file to /dev/null. Target: pluvsum within 3x of cat.
#
#   bench/pluvsum_bench.sh [BUILD_DIR] [YEARS] [RUNS]
#
# BUILD_DIR holds the built program (default: build); the best of RUNS runs (default 5) is taken for
# each command, after one warm-up run that brings the file into the page cache.
set -euo pipefail

build=${1:-build}
years=${2:-60}
runs=${3:-5}
here=$(pwd)
bin=$(cd "$here" && realpath "$build/util/pluvsum")
[ -x "$bin" ] || { echo "pluvsum_bench: no program at $bin (build the pluvsum target first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pluvsum_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The hourly file: a header, then every hour of every day from 1 January 1940 on. Rain falls on about
# one hour in eight; the columns between the hour and the rain hold other fields of the data set.
awk -v years="$years" 'BEGIN {
    srand(1940);
    print "HOURLY BENCH STATION RAIN 1940  40";
    split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ");
    filler = "";
    for (k = 0; k < 18; k++) filler = filler sprintf("%6.1f", 40 + k * 0.7);
    filler = filler "   ";
    for (y = 1940; y < 1940 + years; y++) {
        leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        for (m = 1; m <= 12; m++) {
            n = mdays[m] + (m == 2 && leap);
            for (d = 1; d <= n; d++)
                for (h = 1; h <= 24; h++) {
                    r = (rand() < 0.125) ? rand() * 0.8 : 0;
                    printf " %02d %2d %2d %2d%s%6.2f\n", y % 100, m, d, h, filler, r;
                }
        }
    }
}' > hourly.txt

records=$(($(wc -l < hourly.txt) - 1))
bytes=$(stat -c %s hourly.txt)

# Best wall time of `runs` runs of a command, in milliseconds.
best_ms() {
    local best="" t0 t1 ms i
    for ((i = 0; i <= runs; i++)); do
        t0=$(date +%s%N)
        "$@"
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000 ))
        [ "$i" -eq 0 ] && continue   # warm-up
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}

run_cat() { cat hourly.txt > /dev/null; }
run_pluvsum() { printf 'hourly.txt\ndaily.txt\n' | "$bin" > /dev/null; }

cat_ms=$(best_ms run_cat)
pluvsum_ms=$(best_ms run_pluvsum)
days=$(($(wc -l < daily.txt) - 3))

echo "hourly file: $years years, $records hour records, $bytes bytes; $days daily records written"
echo "cat to /dev/null: $cat_ms ms (best of $runs)"
echo "pluvsum:          $pluvsum_ms ms (best of $runs)"
awk -v p="$pluvsum_ms" -v c="$cat_ms" 'BEGIN {
    ratio = p / c;
    printf "ratio: %.2fx (target: within 3x) %s\n", ratio, (ratio <= 3 ? "MET" : "NOT MET");
    exit (ratio <= 3 ? 0 : 1);
}'
