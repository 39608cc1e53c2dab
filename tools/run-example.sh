#!/usr/bin/env bash
# The main job of rnftest on the bundled example hillslope: builds rnftest and the example generator,
# writes the example into example/ (once; later runs keep it and any edits made to it) and runs
# rnftest there. The first run builds the two calibration tables; a second run reads them back.
#
# With --gauge it writes instead the raw data of rnfprep's worked example (docs/rnfprep.md), the
# logger's export WF03_gauge.csv and the events sheet WF03_events.csv, into example-gauge/.
#
#   bash tools/run-example.sh ["run name" [Ks]]
#   bash tools/run-example.sh --gauge
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-example"
work="$root/example"
targets=(rnftest hillslope_example)
if [ "${1:-}" = "--gauge" ]; then
  work="$root/example-gauge"
  targets=(gauge_example)
fi
runname="${1:-Example hillslope 04, west field}"
ks="${2:-12.5}"

for tool in cmake make c++; do
  command -v "$tool" >/dev/null || { echo "run-example: $tool is missing (on Debian: apt-get install cmake make g++)" >&2; exit 1; }
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRUNOFF_TESTS=OFF -DRUNOFF_BENCH=OFF \
    -DRUNOFF_PARTS="records;rnftest;tools" >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" -j"$(nproc)" >/dev/null

if [ "${1:-}" = "--gauge" ]; then
  "$build/tools/gauge_example" "$work"
  echo "wrote WF03_gauge.csv and WF03_events.csv into $work: run the worked example of docs/rnfprep.md there"
  exit 0
fi

if [ ! -f "$work/infile" ]; then
  echo "writing the example hillslope into $work"
  "$build/tools/hillslope_example" "$work"
fi

cd "$work"
echo "running rnftest \"$runname\" $ks in $work"
echo
"$build/rnftest/rnftest" "$runname" "$ks"

echo
echo "runoff-slope table rnfslope.tab (ln of the runoff slope; a row per month, a column per Ks):"
cat rnfslope.tab
echo
echo "coefficient table coef_a.tab (month, a):"
cat coef_a.tab
echo
echo "first rows of the comparison table compare.tab:"
head -n 6 compare.tab
echo
echo "(remove example/rnfslope.tab and example/coef_a.tab to build the tables again)"
