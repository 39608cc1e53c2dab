#!/usr/bin/env bash
# Converts a large hourly rain file (60 years of hour records by default) with pluvsum and times it
# against `cat` of the same file to /dev/null. Target: pluvsum within 3x of cat.
#
#   bench/pluvsum_bench.sh [BUILD_DIR] [YEARS] [RUNS]
#
# BUILD_DIR holds the built program (default: build). Each command runs RUNS times (default 21) after
# one warm-up run that brings the file into the page cache; the best run of each is compared.
set -euo pipefail

build=${1:-build}
years=${2:-60}
runs=${3:-21}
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

# Wall time of one run of a command, in microseconds.
time_us() {
    local t0 t1
    t0=$(date +%s%N)
    "$@"
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
}

run_cat() { cat hourly.txt > /dev/null; }
run_pluvsum() { printf 'hourly.txt\ndaily.txt\n' | "$bin" > /dev/null; }

# The two commands take turns, so that a busy spell of the machine weighs on both alike; the best
# run of each counts, and the medians are shown beside them.
run_cat > /dev/null; run_pluvsum   # warm-up: the file in the page cache
cat_runs=(); pluvsum_runs=()
for ((i = 0; i < runs; i++)); do
    cat_runs+=("$(time_us run_cat)")
    pluvsum_runs+=("$(time_us run_pluvsum)")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f %.1f", v[1] / 1000, v[int((NR + 1) / 2)] / 1000 }'; }
read -r cat_ms cat_median <<< "$(stats "${cat_runs[@]}")"
read -r pluvsum_ms pluvsum_median <<< "$(stats "${pluvsum_runs[@]}")"
days=$(($(wc -l < daily.txt) - 3))

echo "hourly file: $years years, $records hour records, $bytes bytes; $days daily records written"
echo "cat to /dev/null: $cat_ms ms best, $cat_median ms median of $runs"
echo "pluvsum:          $pluvsum_ms ms best, $pluvsum_median ms median of $runs"
awk -v p="$pluvsum_ms" -v c="$cat_ms" 'BEGIN {
    ratio = p / c;
    printf "ratio: %.2fx (target: within 3x) %s\n", ratio, (ratio <= 3 ? "MET" : "NOT MET");
    exit (ratio <= 3 ? 0 : 1);
}'
