#!/usr/bin/env bash
# rnfprep converting ten years of one-minute rain (5.3 million lines, about 150 MB) into a new rnftest
# folder, against `cat` of the same file to /dev/null, and the same over the folder of the run before
# with --force (no target: that adds the removal of the old folder); the run against the same run
# without its rain check page (--no-page); its peak memory and processor time for half the years and
# for all of them.
#
#   bench/rnfprep_bench.sh [BUILD_DIR] [YEARS] [PAIRS]
#
# BUILD_DIR holds the built program (default: build). The rain file holds YEARS years (default 10).
# cat and rnfprep take turns in PAIRS pairs (default 21, at least 15) after a warm-up that brings the
# file into the page cache. Targets: rnfprep at most 3 times cat; the page adds at most 10 % (the run
# at most 1.10 times the run with --no-page); peak memory flat in the input's length (for all the
# years at most 2 MiB above that for half of them). Exit status 1 when a target is not met.
set -euo pipefail

build=${1:-build}
years=${2:-10}
pairs=${3:-21}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "$build/prep/rnfprep")
# shellcheck source=bench/pairs.sh
. "$here/pairs.sh"

bench_start rnfprep_bench "$pairs" "$bin"
work=$BENCH_TMP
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
half=$(( (years + 1) / 2 ))
# The timed files are copied whole with cp, so that their pages in the page cache are laid out as
# those of any file read from disk.
gen "$years" > rain.gen
gen "$half" > rain_half.gen
cp rain.gen rain.csv
cp rain_half.gen rain_half.csv
rm -f ./*.gen

lines=$(wc -l < rain.csv)
bytes=$(stat -c %s rain.csv)
soil=(--sand 40 --clay 20 --bd 1.4 --ia 0.5 --quiet --force)
run_cat() { cat rain.csv > /dev/null; }
run_prep() { "$bin" --rain rain.csv "${soil[@]}" hill 2> /dev/null; }
nothing() { :; }
# Before each run, untimed: the folder of the run before removed (its blocks freed on the disk).
no_folder() { rm -rf hill; }
met=0

run_cat; run_prep   # warm-up: the file in the page cache
echo "rnfprep on $years years of one-minute rain: $lines lines, $bytes bytes, into a new folder"
bench_pairs "$pairs" no_folder run_cat run_prep
bench_report "cat to /dev/null" "rnfprep" 3 || met=1
# The same with --force over the folder of the run before, which rnfprep removes once the new one is
# in place: that removal is added to the run (freeing 13 MB of blocks; slow on a disk that discards
# freed blocks as it frees them).
echo " over the folder of the run before (--force replaces it and removes the old one)"
bench_pairs "$pairs" nothing run_cat run_prep
bench_report "cat to /dev/null" "rnfprep --force" - || met=1

# The rain check page (prep-report.html) that rnfprep writes with every folder: the run with it
# against the same run with --no-page.
run_no_page() { "$bin" --rain rain.csv "${soil[@]}" --no-page hill 2> /dev/null; }
echo " the rain check page: rnfprep against rnfprep --no-page, into a new folder"
bench_pairs "$pairs" no_folder run_no_page run_prep
bench_report "rnfprep --no-page" "rnfprep (with the page)" 1.10 || met=1

echo "rnfprep as the file grows: peak resident memory and processor time of one run"
printf '  %-8s %12s %10s %10s %12s\n' years bytes "peak MiB" "cpu ms" "cpu ns/line"
declare -A peak
for f in rain_half.csv rain.csv; do
    /usr/bin/time -f '%M %U %S' -o "$work/usage" "$bin" --rain "$f" "${soil[@]}" hill 2> /dev/null
    read -r kib user sys < "$work/usage"
    peak[$f]=$kib
    n=$(wc -l < "$f")
    y=$half
    [ "$f" = rain_half.csv ] || y=$years
    awk -v y="$y" -v b="$(stat -c %s "$f")" -v k="$kib" -v u="$user" -v s="$sys" -v n="$n" 'BEGIN {
        printf "  %-8s %12d %10.1f %10.0f %12.0f\n", y, b, k / 1024, (u + s) * 1000, (u + s) * 1e9 / n
    }'
done
awk -v a="${peak[rain_half.csv]}" -v b="${peak[rain.csv]}" 'BEGIN {
    d = (b - a) / 1024
    printf "  peak memory grows by %.1f MiB from half the years to all (target: 2 MiB or less) %s\n", d, (d <= 2 ? "MET" : "NOT MET")
    exit (d <= 2 ? 0 : 1)
}' || met=1
exit "$met"
