#!/usr/bin/env bash
# Times rnftest's full calibration build on the example hillslope (both tables absent: ten passes over
# 30 years of hourly files, the coefficient fit and the comparison) against `cat` of its 30 hourly
# files to /dev/null, and reports the peak memory of the run. Target: within 3x of cat, under 64 MiB.
#
#   bench/rnftest_build.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds the built programs (default: build; targets rnftest and hillslope_example); the
# best of RUNS runs (default 5) is taken for each command, after one warm-up run that brings the
# files into the page cache.
set -euo pipefail

build=${1:-build}
runs=${2:-5}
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

# Best wall time of `runs` runs of a command, in milliseconds.
best_ms() {
    local best="" t0 t1 us i
    for ((i = 0; i <= runs; i++)); do
        t0=$(date +%s%N)
        "$@"
        t1=$(date +%s%N)
        us=$(( (t1 - t0) / 1000 ))
        [ "$i" -eq 0 ] && continue   # warm-up
        if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}

cat_ms=$(best_ms cat_once)
build_ms=$(best_ms build_once)

# Peak resident memory of one full build, from the kernel's account of the finished child.
rm -f rnfslope.tab coef_a.tab
peak_kib=$(python3 - "$rnftest" <<'PY' 2>/dev/null || echo "?"
import resource, subprocess, sys
subprocess.run([sys.argv[1], "bench", "12.5"], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
)

echo "rnftest full build on the example: ${#files[@]} hourly files, $records records, $bytes bytes"
printf '  %-40s %10s ms\n' "cat of the 30 hourly files" "$cat_ms"
printf '  %-40s %10s ms\n' "rnftest, both tables absent" "$build_ms"
awk -v b="$build_ms" -v c="$cat_ms" 'BEGIN { printf "  %-40s %10.2f   (target: 3 or less)\n", "ratio", b / c }'
if [ "$peak_kib" != "?" ]; then
    awk -v k="$peak_kib" 'BEGIN { printf "  %-40s %10.1f MiB (target: under 64)\n", "peak memory of rnftest", k / 1024 }'
else
    echo "  peak memory of rnftest: not measured (needs python3)"
fi
