#!/usr/bin/env bash
# Converts ten years of one-minute rain (5.3 million lines, about 150 MB) into an rnftest folder with
# rnfprep and times it against `cat` of the same file to /dev/null. Target: rnfprep within 3x of cat,
# and its peak memory flat in the input's length (the same for half the years and for all of them).
#
#   bench/rnfprep_bench.sh [BUILD_DIR] [YEARS] [RUNS]
#
# BUILD_DIR holds the built program (default: build). Each command runs RUNS times (default 7) after
# one warm-up run that brings the file into the page cache; the best run of each is compared.
set -euo pipefail

build=${1:-build}
years=${2:-10}
runs=${3:-7}
here=$(pwd)
bin=$(cd "$here" && realpath "$build/prep/rnfprep")
[ -x "$bin" ] || { echo "rnfprep_bench: no program at $bin (build the rnfprep target first)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/rnfprep_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A logger export: a title line, the header, then one line a minute from 1 January 2009 on, with the
# rain of the minute in mm and the air temperature. Rain falls in spells of a few hours.
gen() {
    awk -v years="$1" 'BEGIN {
        srand(2009);
        print "Station BENCH 01, one-minute rain";
        print "Timestamp,Rain (mm),Air T (C)";
        split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ");
        wet = 0;
        for (y = 2009; y < 2009 + years; y++) {
            leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            for (m = 1; m <= 12; m++) {
                n = mdays[m] + (m == 2 && leap);
                for (d = 1; d <= n; d++)
                    for (h = 0; h < 24; h++) {
                        if (wet == 0 && rand() < 0.02) wet = 60 + int(rand() * 240);
                        for (mi = 0; mi < 60; mi++) {
                            r = "0.0";
                            if (wet > 0) { wet--; if (rand() < 0.5) r = sprintf("%.1f", rand() * 0.6); }
                            printf "%d-%02d-%02d %02d:%02d:00,%s,%.1f\n", y, m, d, h, mi, r, 10 + (h % 12);
                        }
                    }
            }
        }
    }'
}
gen "$years" > rain.csv
half=$(( (years + 1) / 2 ))
gen "$half" > rain_half.csv

lines=$(wc -l < rain.csv)
bytes=$(stat -c %s rain.csv)

time_us() {
    local t0 t1
    t0=$(date +%s%N)
    "$@"
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
}

soil=(--sand 40 --clay 20 --bd 1.4 --ia 0.5 --quiet --force)
run_cat() { cat rain.csv > /dev/null; }
run_prep() { "$bin" --rain rain.csv "${soil[@]}" hill 2> /dev/null; }

run_cat; run_prep   # warm-up: the file in the page cache
cat_runs=(); prep_runs=()
for ((i = 0; i < runs; i++)); do
    cat_runs+=("$(time_us run_cat)")
    prep_runs+=("$(time_us run_prep)")
done
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f %.1f", v[1] / 1000, v[int((NR + 1) / 2)] / 1000 }'; }
read -r cat_ms cat_median <<< "$(stats "${cat_runs[@]}")"
read -r prep_ms prep_median <<< "$(stats "${prep_runs[@]}")"

# Peak memory (maximum resident set) for one year and for all of them.
peak_kb() { /usr/bin/time -f %M "$bin" --rain "$1" "${soil[@]}" hill 2>&1 >/dev/null | tail -1; }
memh=$(peak_kb rain_half.csv)
memn=$(peak_kb rain.csv)

echo "rain file: $years years of one-minute records, $lines lines, $bytes bytes"
echo "cat to /dev/null: $cat_ms ms best, $cat_median ms median of $runs"
echo "rnfprep:          $prep_ms ms best, $prep_median ms median of $runs"
echo "peak memory: $memh kB for $half years, $memn kB for $years years"
awk -v p="$prep_ms" -v c="$cat_ms" 'BEGIN {
    ratio = p / c;
    printf "ratio: %.2fx (target: within 3x) %s\n", ratio, (ratio <= 3 ? "MET" : "NOT MET");
    exit (ratio <= 3 ? 0 : 1);
}'
