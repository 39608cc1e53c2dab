#!/usr/bin/env bash
# The report page in a real browser: headless Chromium loads the page of the bundled example (as HTML
# and, strictly, as XHTML) with a small check added at its end, and the check must find every picture
# drawn at its size and each table with its rows; the browser's console must stay silent. Each picture
# is also loaded alone, and must parse as XML.
#
#   page_in_browser.sh RNFREPORT RNFTEST HILLSLOPE_EXAMPLE [RUN_NAME]
# RUN_NAME is the run's name with printf's backslash escapes (\xNN for a byte); by default a plain one.
# Chromium is taken from RUNOFF_CHROMIUM, else from PATH (chromium, chromium-browser); without it the
# case is skipped (exit 77) with the reason.
set -euo pipefail
rnfreport=$1 rnftest=$2 example=$3
run_name=$(printf '%b' "${4:-Example hillslope 04, west field}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../../tests/support/chromium.sh"
"$example" "$work/run" >/dev/null
(cd "$work/run" && "$rnftest" "$run_name" 12.5 >/dev/null && "$rnfreport" . 12.5 >/dev/null)

# The rows each table must have on the example: the seven statistics, the two plots and the
# replicate, the twelve months, the Ks rows (every 5 cm per day, the best and the run's), the two
# halves of the split sample, the 46 events.
expected='{"fit-table": 7, "plot-table": 3, "month-table": 12, "scan-table": 13, "split-table": 2, "event-table": 46}'
check="<script>//<![CDATA[
window.addEventListener('load', function () {
  var problems = [];
  var pictures = document.querySelectorAll('svg');
  if (pictures.length !== 4) problems.push(pictures.length + ' pictures, not 4');
  pictures.forEach(function (s) {
    var r = s.getBoundingClientRect(), w = parseFloat(s.getAttribute('width')), h = parseFloat(s.getAttribute('height'));
    if (Math.abs(r.width - w) > 0.5 || Math.abs(r.height - h) > 0.5) {
      problems.push(s.id + ' drawn at ' + r.width + ' x ' + r.height + ', not ' + w + ' x ' + h);
    }
    var b = s.getBBox();
    if (!(b.width > w / 2 && b.height > h / 2)) problems.push(s.id + ' draws almost nothing');
  });
  var expected = $expected;
  Object.keys(expected).forEach(function (id) {
    var t = document.getElementById(id);
    if (!t) { problems.push('no table ' + id); return; }
    var n = t.tBodies[0].rows.length;
    if (n !== expected[id]) problems.push(id + ' has ' + n + ' rows, not ' + expected[id]);
  });
  if (document.getElementsByTagName('parsererror').length > 0) problems.push('the page does not parse');
  var out = document.createElement('pre');
  out.id = 'check-result';
  out.textContent = problems.length === 0 ? 'CHECK PASSED' : 'CHECK FAILED: ' + problems.join('; ');
  document.body.appendChild(out);
});
//]]></script>"

status=0
printf '%s\n' "$check" >"$work/check.js"
for kind in html xhtml; do
  cp "$work/run/compare.tab.html" "$work/run/page.$kind"
  check_page "$work/run/page.$kind" "$work/check.js" "$kind" || status=1
done

# A picture opened by itself is read as XML: a character that XML forbids stops it with a parser error.
for svg in "$work"/run/*.svg; do
  dump_dom "file://$svg" "$work/dom.svg" "$work/log.svg" || { status=1; continue; }
  if grep -q '<parsererror' "$work/dom.svg"; then
    echo "${svg##*/}: $(grep -o 'error on line[^<]*' "$work/dom.svg" | head -1)"; status=1
  elif ! grep -q '<svg' "$work/dom.svg"; then
    echo "${svg##*/}: no picture in the browser's document"; status=1
  else
    echo "${svg##*/}: parsed"
  fi
done
exit $status
