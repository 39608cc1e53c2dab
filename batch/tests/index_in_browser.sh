#!/usr/bin/env bash
# The index page read in a real browser: an output folder of three sites whose markers are written
# here (two NSE that show alike once rounded, a marker with the rain check page and its flags, one
# written before the pages were linked), summarised by rnfbatch; headless Chromium opens the page
# with a check added at its end. The table must scroll sideways inside the page with the names kept
# in view, a click on a heading must sort by the full figures (then reverse), the rain flags must link
# the rain check page, and the browser's console must stay silent.
#
#   index_in_browser.sh RNFBATCH
# Chromium is taken from RUNOFF_CHROMIUM, else from PATH (chromium, chromium-browser); without it the
# case is skipped (exit 77) with the reason.
set -euo pipefail
rnfbatch=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../../tests/support/chromium.sh"
out=$work/out
mkdir -p "$out/markers" "$out/locks" "$out/sites"
printf 'first-site-with-a-long-name\nsecond\nthird\n' >"$out/site-order.txt"
# marker NAME NSE RMSE [FLAGS PAGE]: a marker of a site that ran well.
marker() {
  {
    echo "rnfbatch marker 1"
    echo "status=ok"
    echo "figure.rmse=$3"
    echo "figure.nse=$2"
    echo "figure.kge=0.7111111111111111"
    echo "figure.best_ks=12.219999313354492"
    echo "figure.events=44"
    [ $# -gt 3 ] && echo "figure.rain_flags=$4"
    echo "page=sites/$1/compare.tab.html"
    [ $# -gt 4 ] && echo "prep_page=$5"
    echo "seconds=0.250"
    echo "end"
  } >"$out/markers/$1"
}
marker first-site-with-a-long-name 0.85449 0.19764383 3 sites/first-site-with-a-long-name/prep-report.html
marker second 0.8541 0.2
marker third 0.8 0.1 0
"$rnfbatch" --summarise "$out" >/dev/null

check="<script>
window.addEventListener('load', function () {
  var problems = [];
  var names = function () {
    return Array.prototype.map.call(document.querySelectorAll('#sites tbody tr'), function (r) {
      return r.cells[0].textContent; }).join(' ');
  };
  var heading = function (name) {
    return Array.prototype.filter.call(document.querySelectorAll('#sites th'), function (th) {
      return th.textContent === name; })[0];
  };
  // Rounded for reading, the full figure kept.
  var nse = document.querySelector('#sites tbody tr').cells[Array.prototype.indexOf.call(
    document.querySelectorAll('#sites th'), heading('nse'))];
  if (nse.textContent !== '0.854' || nse.dataset.value !== '0.85449') problems.push('the first NSE shows ' + nse.textContent);
  // A narrow window: the table scrolls inside its box, the page does not, and the names stay in view.
  var wide = document.querySelector('.wide');
  wide.style.width = '320px';
  if (!(wide.scrollWidth > wide.clientWidth)) problems.push('the table fits in 320 px: nothing to scroll');
  var first = document.querySelector('#sites tbody tr td');
  var other = document.querySelector('#sites tbody tr').cells[5];
  var before = other.getBoundingClientRect().left;
  wide.scrollLeft = 400;
  if (Math.abs(first.getBoundingClientRect().left - wide.getBoundingClientRect().left) > 1)
    problems.push('the name column scrolled away');
  if (!(other.getBoundingClientRect().left < before - 100)) problems.push('the other columns did not scroll');
  if (document.documentElement.scrollWidth > document.documentElement.clientWidth + 1)
    problems.push('the page itself scrolls sideways');
  // The sort goes by the full figures: 0.8541 before 0.85449 though both show 0.854.
  heading('nse').click();
  if (names() !== 'third second first-site-with-a-long-name') problems.push('sorted by nse: ' + names());
  heading('nse').click();
  if (names() !== 'first-site-with-a-long-name second third') problems.push('sorted back by nse: ' + names());
  heading('rain_flags').click();
  if (names() !== 'third first-site-with-a-long-name second') problems.push('sorted by rain_flags: ' + names());
  // The rain flags link the rain check page where the marker names one, and only there.
  var links = document.querySelectorAll('#sites a[href\$=\"prep-report.html\"]');
  if (links.length !== 1 || links[0].textContent !== '3') problems.push(links.length + ' links to a rain check page');
  var out = document.createElement('pre');
  out.id = 'check-result';
  out.textContent = problems.length === 0 ? 'CHECK PASSED' : 'CHECK FAILED: ' + problems.join('; ');
  document.body.appendChild(out);
});
</script>"
printf '%s\n' "$check" >"$work/check.js"
check_page "$out/index.html" "$work/check.js" "the index page"
