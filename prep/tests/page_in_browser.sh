#!/usr/bin/env bash
# The rain check page in a real browser: headless Chromium loads the page of a folder that rnfprep
# writes (by default the worked example's, from the gauge generator) with a check added at its end.
# The page must load nothing (no request of any kind), show every section, draw every picture, hold
# one calendar cell for each day of each year of the record and one row of the events table for each
# event of the sheet; the browser's console must stay silent; and the page must print.
#
#   page_in_browser.sh RNFPREP GAUGE_EXAMPLE
# Chromium is taken from RUNOFF_CHROMIUM, else from PATH (chromium, chromium-browser); without it the
# case is skipped (exit 77) with the reason.
set -euo pipefail
rnfprep=$1 generator=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../../tests/support/chromium.sh"
(cd "$work" && "$generator" . >/dev/null &&
 "$rnfprep" --rain WF03_gauge.csv --time-format "%m/%d/%y %I:%M:%S %p" --tip 0.01 in --events WF03_events.csv \
            --name "WF03 west field" --sand 42 --clay 19 --om 2.1 --rock 4 --bd 1.38 --ia 0.5 --quiet wf03)
events=$(( $(wc -l < "$work/WF03_events.csv") - 1 ))

check="<script>//<![CDATA[
window.addEventListener('load', function () {
  var problems = [];
  ['flags', 'read', 'calendar', 'annual', 'monthly', 'largest', 'events-check', 'meaning'].forEach(function (id) {
    if (!document.getElementById(id)) problems.push('no section ' + id);
  });
  // One cell a day for every year of the calendar, each drawn.
  var cells = document.querySelectorAll('#calendar-picture rect[data-day]'), per = {};
  Array.prototype.forEach.call(cells, function (c) {
    var y = c.getAttribute('data-day').slice(0, 4);
    per[y] = (per[y] || 0) + 1;
    if (!(c.getBoundingClientRect().width > 0)) problems.push(c.getAttribute('data-day') + ' is not drawn');
  });
  var years = Object.keys(per);
  if (years.length === 0) problems.push('no calendar cells');
  years.forEach(function (y) {
    var n = Number(y), days = (n % 4 === 0 && (n % 100 !== 0 || n % 400 === 0)) ? 366 : 365;
    if (per[y] !== days) problems.push(y + ' has ' + per[y] + ' cells, not ' + days);
  });
  for (var y = Number(years[0]); y <= Number(years[years.length - 1]); ++y)
    if (!per[String(y)]) problems.push('no row for ' + y);
  var t = document.getElementById('events');
  if (!t) problems.push('no events table');
  else if (t.tBodies[0].rows.length !== $events) problems.push('the events table has ' + t.tBodies[0].rows.length + ' rows, not $events');
  document.querySelectorAll('svg').forEach(function (s) {
    var b = s.getBBox();
    if (!(b.width > 100 && b.height > 50)) problems.push(s.id + ' draws almost nothing');
  });
  // Nothing was fetched: no resource of any kind beside the page.
  var fetched = performance.getEntriesByType('resource');
  if (fetched.length > 0) problems.push('it fetched ' + fetched[0].name);
  if (document.getElementsByTagName('parsererror').length > 0) problems.push('the page does not parse');
  var out = document.createElement('pre');
  out.id = 'check-result';
  out.textContent = problems.length === 0 ? 'CHECK PASSED' : 'CHECK FAILED: ' + problems.slice(0, 10).join('; ');
  document.body.appendChild(out);
});
//]]></script>"

status=0
printf '%s\n' "$check" >"$work/check.js"
# As HTML, and strictly as XHTML (an XML parser).
cp "$work/wf03/prep-report.html" "$work/wf03/page.xhtml"
check_page "$work/wf03/prep-report.html" "$work/check.js" html || status=1
check_page "$work/wf03/page.xhtml" "$work/check.js" xhtml || status=1

# On paper: the page prints, to a PDF document of some size.
profile=$(mktemp -d "$work/profile.XXXXXX")
if timeout 120 "$browser" "${chromium_flags[@]}" --user-data-dir="$profile" --no-pdf-header-footer \
     --print-to-pdf="$work/page.pdf" "file://$work/wf03/prep-report.html" >"$work/log.pdf" 2>&1 &&
   [ "$(head -c 5 "$work/page.pdf")" = "%PDF-" ] && [ "$(stat -c %s "$work/page.pdf")" -gt 20000 ]; then
  echo "printed: $(stat -c %s "$work/page.pdf") bytes of PDF"
else
  echo "the page did not print"; tail -5 "$work/log.pdf"; status=1
fi
exit $status
