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
