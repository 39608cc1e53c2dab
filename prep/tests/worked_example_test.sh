#!/usr/bin/env bash
# The worked example of the rnfprep page, run as a reader runs it: the generator writes the logger's
# export and the events sheet; the samples of the two files that the page shows must be lines of
# them; the page's rnfprep command runs on them and must print the summary the page shows; the
# folder holds the files the page lists; the page's rnftest command runs in it and must print what
# the page shows. In a text the page shows, a line "..." stands for any number of lines, and a line
# that ends in "..." for any line that starts with what comes before.
#
#   worked_example_test.sh GENERATOR RNFPREP RNFTEST PAGE
set -euo pipefail
generator=$(realpath "$1")
page=$(realpath "$4")
work=$(mktemp -d "${TMPDIR:-/tmp}/worked_example.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$2")" "$work/bin/rnfprep"
ln -s "$(realpath "$3")" "$work/bin/rnftest"
export PATH="$work/bin:$PATH"

# The n-th fenced block of the page's worked example (the section up to the next heading).
block() {
  awk -v want="$1" '
    /^## / { inside = ($0 ~ /^## A worked example/) ; next }
    !inside { next }
    /^```/ { if (open) { open = 0; if (n == want) exit } else { open = 1; ++n }; next }
    open && n == want { print }
  ' "$page"
}

# Whether the text (file $2) is as the page shows it (file $1); says where it is not.
as_shown() {
  awk '
    function gap(s) { return s ~ /^ *\.\.\. *$/ }
    function fits(p, t) {
      if (p ~ /\.\.\.$/) return index(t, substr(p, 1, length(p) - 3)) == 1
      return p == t
    }
    # Whether the shown lines from..to (no gap among them) are the text lines from at on.
    function run_at(from, to, at,   i) {
      if (at < 1 || at + to - from > nt) return 0
      for (i = from; i <= to; ++i) if (!fits(shown[i], text[at + i - from])) return 0
      return 1
    }
    FNR == NR { shown[++ns] = $0; next }
    { text[++nt] = $0 }
    END {
      at = 1; free = 0
      for (i = 1; i <= ns; ) {
        if (gap(shown[i])) { free = 1; ++i; continue }
        for (j = i; j < ns && !gap(shown[j + 1]); ++j) {}
        if (j == ns && !free) { ok = run_at(i, j, at) && at + j - i == nt }
        else if (j == ns && nt - (j - i) >= at) { at = nt - (j - i); ok = run_at(i, j, at); free = 0 }
        else if (j == ns) { ok = 0 }
        else if (!free) { ok = run_at(i, j, at) }
        else { for (ok = 0; !ok && at + j - i <= nt; ) if (!(ok = run_at(i, j, at))) ++at }
        if (!ok && !free) {
          for (k = i; k <= j && at + k - i <= nt && fits(shown[k], text[at + k - i]); ++k) {}
          if (k > j) print "the text goes on after the line: " shown[j]
          else if (at + k - i > nt) print "the text ends before the line: " shown[k]
          else print "line " at + k - i " is not as the page shows it:\n  page: " shown[k] "\n  text: " text[at + k - i]
          exit 1
        }
        if (!ok) { print "no lines of the text are as the page shows them from the line: " shown[i]; exit 1 }
        at += j - i + 1; free = 0; i = j + 1
      }
    }
  ' "$1" "$2"
}

check() {  # check WHAT BLOCK FILE
  block "$2" > "$work/shown"
  [ -s "$work/shown" ] || { echo "$1: the page shows no block $2 in its worked example"; exit 1; }
  as_shown "$work/shown" "$3" || { echo "$1 ($page, block $2 of the worked example)"; exit 1; }
}

cd "$work"
"$generator" .
check "the logger's export" 1 WF03_gauge.csv
check "the events sheet" 2 WF03_events.csv

block 3 > prep.sh
status=0
bash prep.sh > summary.txt 2> prep.err || status=$?
[ "$status" -eq 0 ] || { echo "the page's rnfprep command: exit status $status"; cat prep.sh prep.err; exit 1; }
[ ! -s prep.err ] || { echo "the page's rnfprep command wrote to standard error:"; cat prep.err; exit 1; }
check "rnfprep's summary" 4 summary.txt
block 5 | while read -r path _; do
  [ -e "$path" ] || { echo "the page lists $path, which the folder does not hold"; exit 1; }
done

block 6 > run.sh
bash run.sh > run.txt 2> run.err || { echo "the page's rnftest command failed:"; cat run.sh run.err; exit 1; }
[ ! -s run.err ] || { echo "the page's rnftest command wrote to standard error:"; cat run.err; exit 1; }
check "rnftest's output" 7 run.txt
echo "the worked example: both files, the summary, the folder and the rnftest run as the page shows them"
