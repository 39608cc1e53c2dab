#!/usr/bin/env bash
# pluvsum against `cat` of the same hourly file to /dev/null, its memory as the file grows, and its
# start-up against /bin/true.
#
#   bench/pluvsum_bench.sh [BUILD_DIR] [YEARS] [PAIRS]
#
# BUILD_DIR holds the built program (default: build). The hourly file holds YEARS years of hour
# records (default 57). Each comparison runs PAIRS pairs (default 21, at least 15) after a warm-up
# that brings the file into the page cache. Targets: pluvsum at most 2 times cat; peak memory under
# 32 MiB at 1, 4 and 16 times the file, time growing in proportion; start-up on a file of one record
# at most 1 ms above /bin/true. Exit status 1 when a target is not met.
set -euo pipefail

build=${1:-build}
years=${2:-57}
pairs=${3:-21}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "$build/util/pluvsum")
# shellcheck source=bench/pairs.sh
. "$here/pairs.sh"

bench_start pluvsum_bench "$pairs" "$bin"
work=$BENCH_TMP
cd "$work"

# The hourly records: every hour of every day from 1 January 1940 on. Rain falls on about one hour
# in eight; the columns between the hour and the rain hold other fields of the data set.
awk -v years="$years" 'BEGIN {
    srand(1940);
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
}' > hours.gen
echo "HOURLY BENCH STATION RAIN 1940  40" > header.gen
# The files that are timed are copied whole with cp, so that their pages in the page cache are laid
# out as those of any file read from disk (a file written in small writes reads slower with cat).
cat header.gen hours.gen > whole.gen
cp whole.gen hourly.txt
for k in 4 16; do
    { cat header.gen; for ((i = 0; i < k; i++)); do cat hours.gen; done; } > "whole$k.gen"
    cp "whole$k.gen" "hourly$k.txt"
done
cp header.gen one.txt
rm -f ./*.gen
printf 'hourly.txt\ndaily.txt\n' > answers
printf 'one.txt\ndaily1.txt\n' > answers1

records=$(($(wc -l < hourly.txt) - 1))
bytes=$(stat -c %s hourly.txt)
run_cat() { cat hourly.txt > /dev/null; }
run_pluvsum() { "$bin" < answers > /dev/null; }
nothing() { :; }
met=0

run_cat; run_pluvsum   # warm-up: the file in the page cache
days=$(($(wc -l < daily.txt) - 3))
echo "pluvsum on $years years: $records hour records, $bytes bytes; $days daily records written"
bench_pairs "$pairs" nothing run_cat run_pluvsum
bench_report "cat to /dev/null" "pluvsum" 2 || met=1

echo "pluvsum as the file grows: peak resident memory and time of one run"
printf '  %-8s %12s %10s %10s\n' length bytes "peak MiB" "ms"
for k in 1 4 16; do
    f=hourly.txt
    [ "$k" -eq 1 ] || f=hourly$k.txt
    printf '%s\ndaily%s.txt\n' "$f" "$k" > answers_k
    "$bin" < answers_k > /dev/null  # warm-up
    bench_now t0; "$bin" < answers_k > /dev/null; bench_now t1
    peak=$(bench_peak_kib "$bin" < answers_k)
    printf '  %-8s %12d %10.1f %10.1f\n' "${k}x" "$(stat -c %s "$f")" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
        "$(awk -v t="$((t1 - t0))" 'BEGIN { print t / 1000 }')"
    awk -v k="$peak" 'BEGIN { exit (k < 32 * 1024 ? 0 : 1) }' || { echo "  peak memory at ${k}x: NOT MET (target under 32 MiB)"; met=1; }
    rm -f "daily$k.txt"
done

echo "start-up: pluvsum on a rain file of one record against /bin/true"
run_true() { /bin/true < answers1 > /dev/null; }
run_one() { "$bin" < answers1 > /dev/null; }
run_true; run_one
bench_pairs "$((pairs * 5))" nothing run_true run_one
bench_difference "/bin/true" "pluvsum, one record" 1 || met=1
exit "$met"
