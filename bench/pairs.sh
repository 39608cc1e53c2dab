# Timing helpers shared by the benchmark scripts (sourced, not run).
#
# A measurement takes the shell's clock before and after one command: no other process is started
# inside the timed span. Two commands are timed in pairs, one right after the other, so that a busy
# moment of the machine weighs on both alike; the ratio of each pair is kept, and the median and the
# minimum of the ratios are reported beside the median times.

# bench_start NAME PAIRS PROGRAM...: what every timing script checks and makes first: at least 15
# pairs, each PROGRAM built, GNU time present; then a scratch folder, BENCH_TMP, removed at exit.
bench_start() {
    local name=$1 pairs=$2 p
    shift 2
    [ "$pairs" -ge 15 ] || { echo "$name: at least 15 pairs" >&2; exit 1; }
    for p in "$@"; do
        [ -x "$p" ] || { echo "$name: no program at $p (build it first)" >&2; exit 1; }
    done
    [ -x /usr/bin/time ] || { echo "$name: needs GNU time (/usr/bin/time)" >&2; exit 1; }
    BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
    trap 'rm -rf "$BENCH_TMP"' EXIT
}

# Microseconds on the shell's clock (bash 5: no process is started).
bench_now() { local t=${EPOCHREALTIME//[.,]/}; printf -v "$1" '%s' "$t"; }

# bench_pairs N SETUP A B: runs SETUP (untimed), then A (timed), SETUP, B (timed), N times. Sets
# the arrays BENCH_A and BENCH_B to the times in microseconds.
bench_pairs() {
    local n=$1 setup=$2 a=$3 b=$4 t0 t1 i
    BENCH_A=()
    BENCH_B=()
    for ((i = 0; i < n; i++)); do
        $setup
        bench_now t0; $a; bench_now t1
        BENCH_A+=($((t1 - t0)))
        $setup
        bench_now t0; $b; bench_now t1
        BENCH_B+=($((t1 - t0)))
    done
}

# The median of a list of numbers.
bench_median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
bench_min() { printf '%s\n' "$@" | sort -g | head -n 1; }

# bench_report LABEL_A LABEL_B TARGET: one table of the last bench_pairs, with the ratios B / A and
# whether their median meets the target (B at most TARGET times A). Returns 1 when it does not. A
# TARGET of - gives the ratios alone, for a comparison that has no target.
bench_report() {
    local la=$1 lb=$2 target=$3 i ratios=()
    for ((i = 0; i < ${#BENCH_A[@]}; i++)); do
        ratios+=("$(awk -v a="${BENCH_A[i]}" -v b="${BENCH_B[i]}" 'BEGIN { printf "%.4f", b / a }')")
    done
    local ma mb mr nr
    ma=$(bench_median "${BENCH_A[@]}")
    mb=$(bench_median "${BENCH_B[@]}")
    mr=$(bench_median "${ratios[@]}")
    nr=$(bench_min "${ratios[@]}")
    printf '  %-40s %10.2f ms median, %8.2f ms min\n' "$la" "$(awk -v v="$ma" 'BEGIN { print v / 1000 }')" \
        "$(awk -v v="$(bench_min "${BENCH_A[@]}")" 'BEGIN { print v / 1000 }')"
    printf '  %-40s %10.2f ms median, %8.2f ms min\n' "$lb" "$(awk -v v="$mb" 'BEGIN { print v / 1000 }')" \
        "$(awk -v v="$(bench_min "${BENCH_B[@]}")" 'BEGIN { print v / 1000 }')"
    awk -v m="$mr" -v n="$nr" -v t="$target" -v k="${#ratios[@]}" 'BEGIN {
        if (t == "-") { printf "  ratio of %d pairs: median %.2f, minimum %.2f\n", k, m, n; exit 0 }
        printf "  ratio of %d pairs: median %.2f, minimum %.2f (target: %s or less) %s\n", k, m, n, t, (m <= t ? "MET" : "NOT MET")
        exit (m <= t ? 0 : 1)
    }'
}

# bench_difference LABEL_A LABEL_B LIMIT_MS: the median of B - A over the pairs, against a limit in
# milliseconds. Returns 1 when it is above the limit.
bench_difference() {
    local la=$1 lb=$2 limit=$3 i diffs=()
    for ((i = 0; i < ${#BENCH_A[@]}; i++)); do diffs+=($((BENCH_B[i] - BENCH_A[i]))); done
    local md nd
    md=$(bench_median "${diffs[@]}")
    nd=$(bench_min "${diffs[@]}")
    printf '  %-40s %10.3f ms median\n' "$la" "$(awk -v v="$(bench_median "${BENCH_A[@]}")" 'BEGIN { print v / 1000 }')"
    printf '  %-40s %10.3f ms median\n' "$lb" "$(awk -v v="$(bench_median "${BENCH_B[@]}")" 'BEGIN { print v / 1000 }')"
    awk -v m="$md" -v n="$nd" -v t="$limit" -v k="${#diffs[@]}" 'BEGIN {
        printf "  difference of %d pairs: median %.3f ms, minimum %.3f ms (target: %s ms or less) %s\n", k, m / 1000, n / 1000, t, (m / 1000 <= t ? "MET" : "NOT MET")
        exit (m / 1000 <= t ? 0 : 1)
    }'
}

# bench_peak_kib COMMAND...: the peak resident memory of one run, in KiB (GNU time).
bench_peak_kib() {
    /usr/bin/time -f '%M' -o "$BENCH_TMP/peak" "$@" > /dev/null
    cat "$BENCH_TMP/peak"
}
