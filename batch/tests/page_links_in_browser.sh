#!/usr/bin/env bash
# The index page's links in a real browser: a batch of one site whose comparison table is named with a
# fragment mark, an escape, a blank and a character beyond ASCII; headless Chromium opens the index
# page, follows the site's link, and must land on the site's report page.
#
#   page_links_in_browser.sh RNFBATCH RNFTEST RNFREPORT HILLSLOPE_EXAMPLE
# Chromium is taken from RUNOFF_CHROMIUM, else from PATH (chromium, chromium-browser); without it the
# case is skipped (exit 77) with the reason.
set -euo pipefail
rnfbatch=$1 rnftest=$2 rnfreport=$3 example=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../../tests/support/chromium.sh"
"$example" "$work/odd" >/dev/null
name=$(printf 'c#1%%41 \xc3\xa9.t')
sed -i "s|^comparison   compare.tab\$|comparison   $name|" "$work/odd/infile"
grep -q "^comparison   $name\$" "$work/odd/infile" || { echo "the example's control file names no compare.tab"; exit 1; }
mkdir "$work/bin"
ln -s "$rnftest" "$work/bin/rnftest"
ln -s "$rnfreport" "$work/bin/rnfreport"
printf 'name,folder,ks\nodd,odd,12.5\n' >"$work/sites.csv"
"$rnfbatch" --quiet --bin "$work/bin" "$work/sites.csv" "$work/out" >/dev/null
[ -f "$work/out/sites/odd/$name.html" ] || { echo "no report page $name.html"; exit 1; }

# On load, the page goes where the site's link leads.
go='<script>window.addEventListener("load", function () { location.href = document.querySelector("#sites a").href; });</script>'
sed "s|^</body>|$go</body>|" "$work/out/index.html" >"$work/out/check.html"
grep -q 'location.href' "$work/out/check.html" || { echo "the index page has no </body> line"; exit 1; }

dump_dom "file://$work/out/check.html" "$work/dom" "$work/log"
title=$(grep -o '<title>[^<]*' "$work/dom" | head -1 | sed 's/<title>//')
echo "the link leads to: $title"
case $title in
  'Fit of the rnftest run'*) exit 0 ;;
  *) exit 1 ;;
esac
