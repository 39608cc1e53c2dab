#!/usr/bin/env bash
# Times rnftest's full calibration build on the example hillslope (both tables absent: ten passes over
# 30 years of hourly files, the coefficient fit and the comparison) against `cat` of its 30 hourly
# files to /dev/null, and reports the peak memory of the run. Target: within 3x of cat, under 64 MiB.
#
#   bench/rnftest_build.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds the built programs (default: build; targets rnftest and hillslope_example); the
# two commands take turns, RUNS times each (default 11), after a warm-up run that brings the
# files into the page cache.
set -euo pipefail

build=${1:-build}
runs=${2:-11}
rnftest=$(realpath "$build/rnftest/rnftest")
generator=$(realpath "$build/tools/hillslope_example")
for b in "$rnftest" "$generator"; do
    [ -x "$b" ] || { echo "rnftest_build: no program at $b (build rnftest and hillslope_example)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rnftest_build.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$generator" "$work"
cd "$work"
files=(events/*.dat)
bytes=$(cat "${files[@]}" | wc -c)
records=$(cat "${files[@]}" | wc -l)

build_once() {
    rm -f rnfslope.tab coef_a.tab
    "$rnftest" "bench" 12.5 > /dev/null
}
cat_once() { cat "${files[@]}" > /dev/null; }

# Wall time of one run of a command, in microseconds.
time_us() {
    local t0 t1
    t0=$(date +%s%N)
    "$@"
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
}
# Best and median of a list of microsecond times, in milliseconds.
summary() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f %.1f", v[1] / 1000, v[int((NR + 1) / 2)] / 1000 }'; }

# One warm-up run of each brings the files into the page cache; then the two commands take turns, so
# that a busy moment of the machine falls on both alike.
cat_once
build_once
cat_times=()
build_times=()
for ((i = 0; i < runs; i++)); do
    cat_times+=("$(time_us cat_once)")
    build_times+=("$(time_us build_once)")
done
read -r cat_best cat_median <<< "$(summary "${cat_times[@]}")"
read -r build_best build_median <<< "$(summary "${build_times[@]}")"

# Peak resident memory of one full build.
rm -f rnfslope.tab coef_a.tab
if [ -x /usr/bin/time ]; then
    peak_kib=$( { /usr/bin/time -f '%M' "$rnftest" "bench" 12.5 > /dev/null; } 2>&1 | tail -n 1)
    peak_how="GNU time"
else
    # Without GNU time: the largest child of a Python process, which counts the forked interpreter
    # too, so this is an upper bound.
    peak_kib=$(python3 - "$rnftest" <<'PY' 2>/dev/null || echo "?"
import resource, subprocess, sys
subprocess.run([sys.argv[1], "bench", "12.5"], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
)
    peak_how="at most, via python3"
fi

echo "rnftest full build on the example: ${#files[@]} hourly files, $records records, $bytes bytes; $runs runs each"
printf '  %-36s %10s %10s\n' "" "best ms" "median ms"
printf '  %-36s %10s %10s\n' "cat of the 30 hourly files" "$cat_best" "$cat_median"
printf '  %-36s %10s %10s\n' "rnftest, both tables absent" "$build_best" "$build_median"
awk -v b="$build_best" -v c="$cat_best" -v bm="$build_median" -v cm="$cat_median" \
    'BEGIN { printf "  %-36s %10.2f %10.2f   (target: 3 or less)\n", "ratio", b / c, bm / cm }'
if [ "$peak_kib" != "?" ]; then
    awk -v k="$peak_kib" -v how="$peak_how" \
        'BEGIN { printf "  peak memory of rnftest: %.1f MiB (%s; target: under 64 MiB)\n", k / 1024, how }'
else
    echo "  peak memory of rnftest: not measured (needs GNU time or python3)"
fi
