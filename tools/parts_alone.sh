#!/usr/bin/env bash
# Each part of the toolkit built alone, as -DRUNOFF_PARTS=<part> builds it: configured with the
# tests, built, and its tests run, in a build folder of its own under BUILD_ROOT. A part that needs
# every other part (its build is the whole tree's) is left to the whole build.
#
#   bash tools/parts_alone.sh [BUILD_ROOT] [JOBS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_root=${1:-$root/build-parts}
jobs=${2:-$(nproc)}
# The parts as the top CMakeLists.txt lists them, in its order.
read -r -a parts <<< "$(sed -n 's/^set(runoff_all_parts \(.*\))$/\1/p' "$root/CMakeLists.txt")"
[ "${#parts[@]}" -gt 0 ] || { echo "parts_alone: no list of parts (set(runoff_all_parts ...)) in $root/CMakeLists.txt" >&2; exit 2; }
all=$(IFS=';'; echo "${parts[*]}")
failed=0
for part in "${parts[@]}"; do
  dir="$build_root/$part"
  log="$build_root/$part.log"
  mkdir -p "$build_root"
  start=$SECONDS
  if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DRUNOFF_PARTS="$part" -DRUNOFF_BENCH=OFF > "$log" 2>&1; then
    echo "part $part: does not configure alone"; tail -n 20 "$log"; failed=1; continue
  fi
  built=$(sed -n 's/^-- Parts built: //p' "$log")
  if [ "$built" = "$all" ]; then
    echo "part $part: needs every part (the whole build)"
    continue
  fi
  if ! cmake --build "$dir" -j"$jobs" >> "$log" 2>&1; then
    echo "part $part (with $built): does not build alone"; grep -E 'error|Error' "$log" | head -n 20; failed=1; continue
  fi
  if ! ctest --test-dir "$dir" -j"$jobs" >> "$log" 2>&1; then
    echo "part $part (with $built): its tests fail"; grep -E 'Failed|\*\*\*' "$log" | head -n 20; failed=1; continue
  fi
  echo "part $part (with $built): built and tested alone in $((SECONDS - start)) s"
done
exit "$failed"
