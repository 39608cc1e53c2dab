# Headless Chromium for the tests of web pages, sourced by their scripts after they set `work` (a
# scratch folder of theirs). Chromium is taken from RUNOFF_CHROMIUM, else from PATH (chromium,
# chromium-browser); without it the case is skipped (exit 77) with the reason.
browser=${RUNOFF_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if [ -z "$browser" ]; then
  echo "skipped: no Chromium (chromium on PATH, or RUNOFF_CHROMIUM); on Debian: apt-get install chromium"
  exit 77
fi

# No network, no first-run pages, a fixed window, and time enough for a page's own scripts.
chromium_flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
                --disable-component-update --disable-sync --window-size=1100,1400 --virtual-time-budget=10000)
[ "$(id -u)" -eq 0 ] && chromium_flags+=(--no-sandbox)

# dump_dom URL DOM LOG [FLAG...]: the document that Chromium makes of URL written to DOM, its log to
# LOG, in a profile of its own; when Chromium fails, says so with the end of its log, and fails.
dump_dom() {
  local url=$1 dom=$2 log=$3 profile
  shift 3
  profile=$(mktemp -d "${work:?}/profile.XXXXXX")
  if ! timeout 120 "$browser" "${chromium_flags[@]}" "$@" --user-data-dir="$profile" --dump-dom "$url" \
      >"$dom" 2>"$log"; then
    echo "Chromium failed on $url"; tail -20 "$log"
    return 1
  fi
}

# check_page PAGE CHECK LABEL: PAGE (a file) with the script in the file CHECK put just before its
# "</body>" line, opened in Chromium with its console logged. The script writes its verdict into a
# <pre id="check-result"> of the document: "CHECK PASSED", or what failed. Prints the verdict after
# LABEL; fails when the check did not pass or the console shows a message of the page.
check_page() {
  local page=$1 check=$2 label=$3 checked result
  checked="${page%.*}.checked.${page##*.}"
  awk -v f="$check" '/^<\/body>/ { while ((getline l < f) > 0) print l; close(f) } { print }' "$page" >"$checked"
  grep -q "check-result" "$checked" || { echo "$label: the page has no </body> line"; return 1; }
  dump_dom "file://$checked" "$work/dom" "$work/log" --enable-logging=stderr --v=0 || return 1
  result=$(grep -o '<pre id="check-result">[^<]*' "$work/dom" | sed 's/.*>//' || echo "no check result: the check did not run")
  echo "$label: $result"
  if grep -E 'CONSOLE|Uncaught' "$work/log"; then
    echo "$label: the console shows the messages above"
    return 1
  fi
  [ "$result" = "CHECK PASSED" ]
}
