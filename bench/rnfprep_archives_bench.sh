#!/usr/bin/env bash
# rnfprep reading a public archive as downloaded: ten years of USGS NWIS instantaneous precipitation
# values every 5 minutes in RDB form (1.05 million rows, about 51.5 MB; each row on the clock its
# tz_cd names, CST in winter and CDT in summer), against `cat` of the same file to /dev/null: the
# reading alone (the hours worked out and written as one hourly file to /dev/null), the same reading
# against that of the same rows as a plain CSV of time and rain, then the whole run into a new
# rnftest folder and one run's peak memory and processor time; then the same for ten years of a DWD
# 10-minute product (no target, no plain CSV: for comparison).
#
#   bench/rnfprep_archives_bench.sh [BUILD_DIR] [YEARS] [PAIRS]
#
# BUILD_DIR holds the built program (default: build). The files hold YEARS years (default 10). cat
# and rnfprep take turns in PAIRS pairs (default 21, at least 15) after a warm-up that brings the
# file into the page cache. Target: rnfprep's reading of the NWIS file at most 3 times cat. Exit
# status 1 when it is not met.
set -euo pipefail

build=${1:-build}
years=${2:-10}
pairs=${3:-21}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "$build/prep/rnfprep")
# shellcheck source=bench/pairs.sh
. "$here/pairs.sh"

bench_start rnfprep_archives_bench "$pairs" "$bin"
work=$BENCH_TMP
cd "$work"

# The rows of one site from 1 January 2009 on, every 5 minutes of Central Standard Time; from the
# second Sunday of March, 2:00 CST, to the first Sunday of November, 1:00 CST, the rows are written
# on daylight time (CDT, an hour later on the wall clock), as NWIS writes them. Rain falls in spells;
# now and then the gauge is iced ("Ice") or the value is provisional ("P").
nwis() {
    awk -v years="$1" 'BEGIN {
        srand(2009);
        print "# ---------------------------------- WARNING ----------------------------------------";
        print "# Some of the data that you have obtained from this U.S. Geological Survey database";
        print "# may not have received Director'"'"'s approval.";
        print "#";
        print "# Data provided for site 400000088000001";
        print "#            TS   parameter     Description";
        print "#         12345       00045     Precipitation, total, inches";
        print "#";
        print "agency_cd\tsite_no\tdatetime\ttz_cd\t12345_00045\t12345_00045_cd";
        print "5s\t15s\t20d\t6s\t14n\t10s";
        split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ");
        weekday = 4;  # 1 January 2009 was a Thursday (0 is Sunday)
        wet = 0;
        for (y = 2009; y < 2009 + years; y++) {
            leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            sundays_march = 0; sundays_november = 0;
            for (m = 1; m <= 12; m++) {
                n = mdays[m] + (m == 2 && leap);
                for (d = 1; d <= n; d++) {
                    if (weekday == 0 && m == 3) sundays_march++;
                    if (weekday == 0 && m == 11) sundays_november++;
                    start = (m == 3 && weekday == 0 && sundays_march == 2);
                    end = (m == 11 && weekday == 0 && sundays_november == 1);
                    if (m < 3 || (m == 3 && !summer_begun)) summer = 0;
                    for (mi = 5; mi <= 24 * 60; mi += 5) {
                        if (start && mi == 2 * 60 + 5) { summer = 1; summer_begun = 1 }
                        if (end && mi == 1 * 60 + 5) { summer = 0 }
                        t = mi + (summer ? 60 : 0);
                        dd = d; mm = m; yy = y;
                        if (t >= 24 * 60) { t -= 24 * 60; dd++; if (dd > n) { dd = 1; mm++; if (mm > 12) { mm = 1; yy++ } } }
                        if (wet == 0 && rand() < 0.002) wet = 12 + int(rand() * 48);
                        v = "0.00"; q = "A";
                        if (wet > 0) { wet--; if (rand() < 0.6) v = sprintf("%.2f", rand() * 0.08) }
                        if (rand() < 0.0005) { v = "Ice"; q = "" }
                        else if (yy == 2009 + years - 1) q = "P";
                        printf "USGS\t400000088000001\t%d-%02d-%02d %02d:%02d\t%s\t%s\t%s\n", yy, mm, dd, int(t / 60), t % 60,
                               summer ? "CDT" : "CST", v, q;
                    }
                    weekday = (weekday + 1) % 7;
                }
            }
            summer_begun = 0;
        }
    }'
}

# The rows of a DWD 10-minute product from 1 January 2009 on, in UTC.
dwd() {
    awk -v years="$1" 'BEGIN {
        srand(2010);
        print "STATIONS_ID;MESS_DATUM;  QN;RWS_DAU_10;RWS_10;RWS_IND_10;eor";
        split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ");
        wet = 0;
        for (y = 2009; y < 2009 + years; y++) {
            leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            for (m = 1; m <= 12; m++)
                for (d = 1; d <= mdays[m] + (m == 2 && leap); d++)
                    for (mi = 10; mi <= 24 * 60; mi += 10) {
                        if (wet == 0 && rand() < 0.003) wet = 6 + int(rand() * 24);
                        r = "   0.00"; dur = 0;
                        if (wet > 0) { wet--; if (rand() < 0.6) { r = sprintf("%7.2f", rand() * 1.2); dur = 10 } }
                        hh = int((mi % 1440) / 60); nn = mi % 60;
                        yy = y; mm = m; dd = d;
                        if (mi == 1440) { dd++; if (dd > mdays[m] + (m == 2 && leap)) { dd = 1; mm++; if (mm > 12) { mm = 1; yy++ } } }
                        printf "       4711;%04d%02d%02d%02d%02d;    3;%4d;%s;%4d;eor\n", yy, mm, dd, hh, nn, dur, r, (dur > 0);
                    }
        }
    }'
}

# The timed files are copied whole with cp, so that their pages in the page cache are laid out as
# those of any file read from disk.
nwis "$years" > nwis.gen
dwd "$years" > dwd.gen
cp nwis.gen nwis_iv.rdb
cp dwd.gen produkt_zehn_min_rr_20090101_20181231_04711.txt
rm -f ./*.gen

soil=(--sand 40 --clay 20 --bd 1.4 --ia 0.5 --quiet --force)
no_folder() { rm -rf hill; }
met=0
for f in nwis_iv.rdb produkt_zehn_min_rr_20090101_20181231_04711.txt; do
    run_cat() { cat "$f" > /dev/null; }
    run_prep() { "$bin" --rain "$f" "${soil[@]}" hill 2> /dev/null; }
    run_cat; run_prep   # warm-up: the file in the page cache
    "$bin" --rain "$f" --hourly /dev/null --force > summary.txt
    lines=$(wc -l < "$f")
    bytes=$(stat -c %s "$f")
    echo "rnfprep on $f: $lines lines, $bytes bytes, into a new folder"
    sed -n '/^ Reading/p; /^ Clock/p; /^ Records/p' summary.txt
    # The reading: the whole file read and its hours worked out, written as one hourly file to
    # /dev/null (no folder, no page).
    run_read() { "$bin" --rain "$f" --quiet --force --no-page --hourly /dev/null 2> /dev/null; }
    nothing() { :; }
    bench_pairs "$pairs" nothing run_cat run_read
    if [ "$f" = nwis_iv.rdb ]; then
        bench_report "cat to /dev/null" "rnfprep reading it" 3 || met=1
        # The same rows as a plain CSV of time (with its offset) and rain, read by the reader of any
        # export: what the archive's own columns (site, zone, qualifier) cost beside it.
        awk -F '\t' 'BEGIN { print "time,rain" }
            $5 ~ /^[0-9.]+$/ { print $3 ":00" ($4 == "CDT" ? "-05:00" : "-06:00") "," $5 }' "$f" > plain.gen
        cp plain.gen plain.csv
        rm -f plain.gen
        run_plain() { "$bin" --rain plain.csv --units in --quiet --force --no-page --hourly /dev/null 2> /dev/null; }
        run_plain
        bench_pairs "$pairs" nothing run_plain run_read
        bench_report "the same rows as a plain CSV" "the NWIS file" - || met=1
    else
        bench_report "cat to /dev/null" "rnfprep reading it" - || met=1
    fi
    # The whole run into a folder (no target): the thirty year files, 11 MB of hour records for ten
    # years of data, cost about the same whatever the file; on a file read this fast they are not
    # hidden behind the reading, as they are on a larger one.
    echo " into a new folder"
    bench_pairs "$pairs" no_folder run_cat run_prep
    bench_report "cat to /dev/null" "rnfprep" - || met=1
    /usr/bin/time -f '%M %U %S' -o "$work/usage" "$bin" --rain "$f" "${soil[@]}" hill 2> /dev/null
    read -r kib user sys < "$work/usage"
    awk -v k="$kib" -v u="$user" -v s="$sys" -v n="$lines" 'BEGIN {
        printf "  one run: peak %.1f MiB, %.0f ms of processor time, %.0f ns a line\n", k / 1024, (u + s) * 1000, (u + s) * 1e9 / n
    }'
done
exit "$met"
