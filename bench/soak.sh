#!/usr/bin/env bash
# Soak check (not run by CI): many consecutive runs in one folder must each use the same memory and
# give the same outputs, and leave nothing behind that grows.
#
#   bench/soak.sh [BUILD_DIR] [RUNS]
#
# rnftest runs RUNS times (default 1000) in one folder of the example hillslope (tools/), alternating
# a full build of both tables (the tables removed first) and a run that reads them back; pluvsum runs
# RUNS times on one year of hourly rain. Each run's peak resident memory is taken with GNU time. The
# check fails when an output differs from the first run of its kind, when a file appears in the folder,
# or when the peak memory of the last tenth of the runs is above that of the first tenth.
set -euo pipefail

build=${1:-build}
runs=${2:-1000}
here=$(pwd)
rnftest=$(realpath "$here/$build/rnftest/rnftest")
pluvsum=$(realpath "$here/$build/util/pluvsum")
example=$(realpath "$here/$build/tools/hillslope_example")
for b in "$rnftest" "$pluvsum" "$example"; do
  [ -x "$b" ] || { echo "soak: no program at $b (build rnftest, pluvsum and hillslope_example)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "soak: needs GNU time (/usr/bin/time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$example" "$work/hill" >/dev/null
cd "$work/hill"

# Runs the command with its console on files; appends "peak_kb seconds" to the memory log.
measure() {
  local log=$1
  shift
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt" || {
    echo "soak: run failed: $*" >&2
    cat "$work/err.txt" >&2
    exit 1
  }
  cat "$work/time.txt" >>"$log"
}

# The peak memory (kB) of the first and the last tenth of the runs in a log: "first last max".
summary() {
  awk -v n="$(wc -l <"$1")" '{
      k = int(n / 10); if (k < 1) k = 1
      if (NR <= k) { a += $1; na++ }
      if (NR > n - k) { b += $1; nb++ }
      if ($1 > m) m = $1
      t += $2
    } END { printf "%d %d %d %.1f\n", a / na, b / nb, m, t }' "$1"
}

fail=0
files_before=$(find . -type f | wc -l)

echo "soak: rnftest, $runs runs in $work/hill (odd: full build, even: read-back)"
: >"$work/rnftest.mem"
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) -eq 1 ]; then kind=build; rm -f rnfslope.tab coef_a.tab; else kind=readback; fi
  measure "$work/rnftest.mem" "$rnftest" "soak run" 12.5
  cat "$work/out.txt" compare.tab rnfslope.tab coef_a.tab >"$work/result.txt"
  if [ ! -f "$work/first.$kind" ]; then
    cp "$work/result.txt" "$work/first.$kind"
  elif ! cmp -s "$work/result.txt" "$work/first.$kind"; then
    echo "soak: rnftest run $i ($kind) differs from the first $kind run" >&2
    fail=1
  fi
  [ -s "$work/err.txt" ] && { echo "soak: rnftest run $i wrote to standard error" >&2; fail=1; }
  n=$(find . -type f | wc -l)
  if [ "$n" -ne $((files_before + 3)) ]; then
    echo "soak: rnftest run $i left $n files in the folder (expected $((files_before + 3)))" >&2
    fail=1
  fi
done
read -r r_first r_last r_max r_time < <(summary "$work/rnftest.mem")

echo "soak: pluvsum, $runs runs on one year of hourly rain"
rain=$(find events -type f | sort | head -n 1)
cp "$rain" rain.txt
: >"$work/pluvsum.mem"
for i in $(seq 1 "$runs"); do
  printf 'rain.txt\ndaily.txt\n' >"$work/answers.txt"
  measure "$work/pluvsum.mem" sh -c "exec '$pluvsum' < '$work/answers.txt'"
  cat "$work/out.txt" daily.txt >"$work/result.txt"
  if [ ! -f "$work/first.pluvsum" ]; then
    cp "$work/result.txt" "$work/first.pluvsum"
  elif ! cmp -s "$work/result.txt" "$work/first.pluvsum"; then
    echo "soak: pluvsum run $i differs from the first run" >&2
    fail=1
  fi
done
cmp -s rain.txt "$rain" || { echo "soak: the rain file changed" >&2; fail=1; }
read -r p_first p_last p_max p_time < <(summary "$work/pluvsum.mem")

printf '%-8s %6s %12s %12s %10s %10s\n' program runs "peak kB 1st" "peak kB last" "max kB" "seconds"
printf '%-8s %6d %12d %12d %10d %10.1f\n' rnftest "$runs" "$r_first" "$r_last" "$r_max" "$r_time"
printf '%-8s %6d %12d %12d %10d %10.1f\n' pluvsum "$runs" "$p_first" "$p_last" "$p_max" "$p_time"
# Peak memory is page-grained and varies by a few pages from run to run; growth is a rise of the
# last tenth above the first by more than 64 kB.
[ "$r_last" -le $((r_first + 64)) ] || { echo "soak: rnftest memory grew" >&2; fail=1; }
[ "$p_last" -le $((p_first + 64)) ] || { echo "soak: pluvsum memory grew" >&2; fail=1; }
if [ "$fail" -eq 0 ]; then echo "soak: passed"; else echo "soak: FAILED" >&2; fi
exit "$fail"
