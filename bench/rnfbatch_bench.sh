#!/usr/bin/env bash
# Runs rnfbatch on generated sites and compares its wall time with the sites' single-run times.
# On a shared machine the wall time also shows the other work (the load average is printed); the
# processor time per site, batch against single runs, shows what rnfbatch itself adds.
# It also runs the same sites' programs side by side without rnfbatch (xargs -P), under the same load.
# It exits with status 1 when a target is not met.
# Targets: wall time at most 1.3 x (sum of single-run times, rnftest then rnfreport) / processors;
# rnfbatch's own peak memory flat in the number of sites; a rerun with nothing to do under 2 s.
#
#   bench/rnfbatch_bench.sh [BUILD_DIR] [SITES] [SAMPLE] [BIN_DIR]
#
# BUILD_DIR holds the built programs (default: build; targets rnfbatch, rnftest, rnfreport and
# hillslope_example). SITES (default 1000) varied sites share four generated rain sets by hard link,
# each with its own soil (sand, clay), ia and Ks. The single-run time is measured on every SAMPLE-th
# site (default 10), each in a fresh copy of its folder, and scaled to all sites. BIN_DIR, when
# given, is passed to rnfbatch as --bin (and its rnftest and rnfreport are the ones timed).
set -euo pipefail
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/pairs.sh"

build=$(realpath "${1:-build}")
sites=${2:-1000}
sample=${3:-10}
bin_dir=${4:-}
batch="$build/batch/rnfbatch"
generator="$build/tools/hillslope_example"
if [ -n "$bin_dir" ]; then
    bin_dir=$(realpath "$bin_dir")
    rnftest="$bin_dir/rnftest"
    rnfreport="$bin_dir/rnfreport"
else
    rnftest="$build/rnftest/rnftest"
    rnfreport="$build/rnfreport/rnfreport"
fi
for b in "$batch" "$generator" "$rnftest" "$rnfreport"; do
    [ -x "$b" ] || { echo "rnfbatch_bench: no program at $b" >&2; exit 1; }
done
cpus=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/rnfbatch_bench.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"

# Four rain sets; every site links the year files and the observed-event file of one of them.
for seed in 1 2 3 4; do "$generator" "rain/$seed" "$seed"; done
control=$(cat rain/1/infile)
soil=$(cat rain/1/hill04.sol)
echo "name,folder,ks" > sites.csv
for ((i = 0; i < sites; i++)); do
    d="sites/h$i"
    mkdir -p "$d"
    seed=$((i % 4 + 1))
    cp -al "rain/$seed/events" "$d/events"
    ln "rain/$seed/hill04.obs" "$d/hill04.obs"
    # Sand 20 to 59 %, clay 8 to 37 % and never more than 85 % together: every soil a real one.
    sand=$((20 + i * 7 % 40))
    clay=$((8 + i * 11 % 30))
    ((sand + clay > 85)) && clay=$((85 - sand))
    ia=$(printf '0.%d' $((3 + i % 6)))
    printf '%s\n' "${soil/42.0    19.0/$sand.0    $clay.0}" > "$d/hill04.sol"
    printf '%s\n' "${control/  0.5/  $ia}" > "$d/infile"
    echo "h$i,$d,$((5 + i % 26))" >> sites.csv
done

# The single-run times: rnftest then rnfreport in a fresh copy of the site's folder, one site after
# another, every SAMPLE-th site; wall and processor time of the whole sample.
mkdir single
: > single/run.sh
timed=0
for ((i = 0; i < sites; i += sample)); do
    cp -al "sites/h$i" "single/h$i"
    ks=$((5 + i % 26))
    echo "cd $work/single/h$i && $rnftest h$i $ks > /dev/null && { $rnfreport . $ks > /dev/null || true; }" >> single/run.sh
    timed=$((timed + 1))
done
/usr/bin/time -f "%e %U %S" -o single/time bash single/run.sh
read -r single_s single_user single_sys < single/time
rm -rf single

# The same work side by side without rnfbatch, under the same load: every site's two programs in a
# fresh copy of its folder, PROCESSORS at a time (xargs -P; one small shell a site).
# Its processor time a site (the programs and one shell) beside rnfbatch's shows what running many
# at once costs the programs themselves, apart from rnfbatch.
mkdir side
for ((i = 0; i < sites; i++)); do cp -al "sites/h$i" "side/h$i"; done
for ((i = 0; i < sites; i++)); do echo "$i"; done > side/list
/usr/bin/time -f "%e %U %S" -o side/time xargs -a side/list -P "$cpus" -I{} \
    sh -c "cd side/h{} && $rnftest h{} \$((5 + {} % 26)) > /dev/null && { $rnfreport . \$((5 + {} % 26)) > /dev/null || true; }"
read -r side_s side_user side_sys < side/time
rm -rf side

# rnfbatch: its wall time and the processor time of everything it ran; its own peak memory (VmHWM of
# its process, not of the programs it runs), sampled while it runs.
run_batch() {
    local out=$1
    shift
    local pid hwm=0 v
    /usr/bin/time -f "%e %U %S" -o "$out.time" "$batch" --quiet ${bin_dir:+--bin "$bin_dir"} -j "${batch_jobs:-$cpus}" "$@" "$out" \
        > /dev/null 2> "$out.err" &
    pid=$!
    while kill -0 "$pid" 2> /dev/null; do
        v=$(awk '/VmHWM/ { print $2 }' "/proc/$(pgrep -P "$pid" -x rnfbatch || echo 0)/status" 2> /dev/null || true)
        [ -n "$v" ] && hwm=$v
        sleep 0.05
    done
    wait "$pid" || true
    echo "$(cat "$out.time") $hwm"
}

# rnfbatch's own cost a site, apart from the load: the sampled sites run by rnfbatch -j 1, one after
# another as the single runs were, against the single runs' times.
awk -v sample="$sample" 'NR == 1 || (NR - 2) % sample == 0' sites.csv > sample.csv
read -r one_s one_user one_sys _ <<< "$(batch_jobs=1 run_batch out-one sample.csv)"
rm -rf out-one

# Other work on the machine takes processors from the batch but hardly from a single run: the load
# average before the batch tells how many processors were really free.
load=$(cut -d' ' -f1 /proc/loadavg)
head -n $((sites / 10 + 1)) sites.csv > tenth.csv
read -r _ _ _ tenth_kib <<< "$(run_batch out-tenth tenth.csv)"
read -r batch_s batch_user batch_sys batch_kib <<< "$(run_batch out sites.csv)"
read -r rerun_s _ _ _ <<< "$(run_batch out sites.csv)"
failed=$(grep -c ',failed,' out/summary.csv || true)

awk -v n="$sites" -v timed="$timed" -v single="$single_s" -v single_cpu="$(echo "$single_user + $single_sys" | bc)" \
    -v cpus="$cpus" -v batch="$batch_s" -v batch_cpu="$(echo "$batch_user + $batch_sys" | bc)" -v rerun="$rerun_s" \
    -v load="$load" -v side="$side_s" -v side_cpu="$(echo "$side_user + $side_sys" | bc)" \
    -v one="$one_s" -v one_cpu="$(echo "$one_user + $one_sys" | bc)" -v tenth_kib="$tenth_kib" -v batch_kib="$batch_kib" -v failed="$failed" 'BEGIN {
    per_site = single / timed;
    sum = per_site * n;
    ideal = sum / cpus;
    printf "sites: %d (%d failed), processors: %d, load average before the batch: %s\n", n, failed, cpus, load;
    printf "single run (rnftest + rnfreport), mean of %d sites: %.1f ms wall, %.1f ms processor\n", timed, per_site * 1000, single_cpu / timed * 1000;
    printf "sum of single runs: %.2f s; / processors: %.2f s\n", sum, ideal;
    printf "rnfbatch -j %d: %.2f s wall = %.2f x (target: 1.3 or less) %s; processor time %.1f ms a site\n", cpus, batch, batch / ideal, batch / ideal <= 1.3 ? "MET" : "NOT MET", batch_cpu / n * 1000;
    printf "the same runs side by side without rnfbatch (xargs -P %d): %.2f s; rnfbatch / that: %.2f; processor time %.1f ms a site\n", cpus, side, batch / side, side_cpu / n * 1000;
    printf "rnfbatch -j 1 on the %d sampled sites: %.1f ms wall, %.1f ms processor a site; rnfbatch adds %.1f ms wall, %.1f ms processor\n", timed, one / timed * 1000, one_cpu / timed * 1000, (one - single) / timed * 1000, (one_cpu - single_cpu) / timed * 1000;
    printf "rerun with nothing to do: %.2f s (target: under 2 s) %s\n", rerun, rerun < 2 ? "MET" : "NOT MET";
    printf "rnfbatch peak memory: %d KiB for %d sites, %d KiB for %d sites\n", tenth_kib, int(n / 10), batch_kib, n;
    exit (batch / ideal <= 1.3 && rerun < 2) ? 0 : 1;
}'
