#!/usr/bin/env bash
# The morning page in a real browser: headless Chromium renders the demo
# watershed's page and a faulty day's page, saves screenshots at 1280 and 400
# pixels wide for a person to look at, and its rendered DOM (--dump-dom) is
# checked: the verdict the run told, one chart with points per station, the
# warnings in the order told, no address outside the page, and no sideways
# scrolling at either width.
#
#   morning_page_browser.sh BUILD_DIR SOURCE_DIR
#
# The screenshots stay in BUILD_DIR/tests/browser/: demo-1280.png,
# demo-400.png, faulty-1280.png, faulty-400.png, beside the pages. Without
# Chromium the test says so and ends with status 77, which CTest reports as
# skipped.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fail() { echo "morning_page_browser: $*" >&2
  exit 1
}
browser=
for b in chromium chromium-browser chromium-headless-shell google-chrome; do
  if command -v "$b" >/dev/null; then browser=$(command -v "$b"); break; fi
done
if [ -z "$browser" ]; then
  echo "morning_page_browser: SKIPPED: no Chromium found (install the chromium package: bash scripts/setup.sh)"
  exit 77
fi
# The clock is fixed by preloading libfaketime, never through the faketime
# wrapper, whose named semaphore can collide with one a killed wrapper left.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] && [ -e "$faketime_lib" ] || { echo "morning_page_browser: SKIPPED: libfaketime is not installed"; exit 77; }
out="$build/tests/browser"
rm -rf "$out"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TZ=UTC LC_ALL=C.UTF-8

# chrome FLAGS... FILE: the browser alone, headless, in a profile of its own.
chrome() {
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --no-first-run --user-data-dir="$tmp/profile" --hide-scrollbars "$@" 2>>"$tmp/chrome.err"
}
# Text as the DOM serialises it: &, < and > escaped.
escaped() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# check NAME PAGE STDERR STATIONS: renders PAGE and checks its DOM.
check() {
  local name=$1 page=$2 err=$3 stations=$4 dom="$out/$1.dom.html" width
  chrome --dump-dom "file://$page" >"$dom" || fail "$name: Chromium did not render the page: $(tail -3 "$tmp/chrome.err")"
  grep -q '</html>' "$dom" || fail "$name: no document rendered"
  # The verdict, in words on top, and the line the run told.
  local verdict
  verdict=$(grep -m1 '^verdict: ' "$err" | escaped)
  [ -n "$verdict" ] || fail "$name: the run told no verdict"
  grep -qF "<p class=\"line wide\">$verdict</p>" "$dom" || fail "$name: the verdict line is not on the page"
  grep -q '<p class="word">\(Clean\|Needs a look\)</p>' "$dom" || fail "$name: no verdict word"
  # One row per station, each with one chart that has points.
  test "$(grep -c '<section class="station' "$dom")" -eq "$stations" ||
    fail "$name: $(grep -c '<section class="station' "$dom") station rows, expected $stations"
  awk '/<section class="station/ { n++; svg[n] = 0; pts[n] = 0 }
       /<svg class="chart"/ { svg[n]++ }
       /<path data-column="1"[^>]*d="M[0-9]/ || /<circle data-column="1"/ { pts[n]++ }
       END { for (i = 1; i <= n; i++) if (svg[i] != 1 || pts[i] < 1) { print "row " i ": " svg[i] " charts, " pts[i] " lines"; bad = 1 }
             exit bad }' "$dom" >"$tmp/rows" || fail "$name: $(cat "$tmp/rows")"
  grep -c '<title>[^<]*: water level of the \(last 7 days\|year.s last week\) (m)</title>' "$dom" | grep -qx "$stations" ||
    fail "$name: not every chart names its station"
  # The warnings, in the order the run told them.
  sed -n 's/^warning: //p' "$err" | escaped >"$tmp/told"
  sed -n '/<ol class="warnings">/,/<\/ol>/s/^<li>\(.*\)<\/li>$/\1/p' "$dom" >"$tmp/shown"
  diff "$tmp/told" "$tmp/shown" >"$tmp/diff" || fail "$name: the warnings differ from those told: $(cat "$tmp/diff")"
  # Nothing from outside the page.
  ! grep -n -E 'https?:|//|src=|url\(|@import|<script|<link|<img' "$dom" >"$tmp/addr" ||
    fail "$name: an address in the page: $(head -3 "$tmp/addr")"
  ! grep -o 'href="[^"]*"' "$dom" | grep -v '^href="#' >"$tmp/href" || fail "$name: a link out: $(cat "$tmp/href")"
  # No sideways scrolling, the first screen (800 px high) holding the
  # verdict and the overview's first rows, and no chart label under 11 px:
  # a copy with a probe (the page itself has no script), the charts laid out
  # even off screen so that their labels can be measured, the page no wider
  # than the width asked for (headless Chromium's window is at least some
  # 480 px wide).
  cat >"$tmp/probe.js" <<'PROBE'
<style>.stb,.ovb{content-visibility:visible!important}html{max-width:WIDTHpx}</style>
<script>
(function () {
  var d = document.documentElement, bottom = function (q) {
    var e = document.querySelector(q);
    return e ? Math.round(e.getBoundingClientRect().bottom + scrollY) : -1;
  };
  var least = 1e9;
  document.querySelectorAll('svg.chart').forEach(function (svg) {
    var scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
    svg.querySelectorAll('text').forEach(function (t) {
      var px = parseFloat(getComputedStyle(t).fontSize) * scale;
      if (px < least) least = px;
    });
  });
  d.setAttribute('data-probe', [d.scrollWidth, d.clientWidth, bottom('#verdict'),
    bottom('.ovb .ovr:nth-child(3)'), Math.floor(least * 10)].join(' '));
})();
</script>
PROBE
  for width in 1280 400; do
    sed "s/WIDTHpx/${width}px/" "$tmp/probe.js" >"$tmp/probe.$width.js"
    awk -v probe="$tmp/probe.$width.js" '/<\/body>/ { while ((getline l < probe) > 0) print l } { print }' \
      "$page" >"$tmp/probe.html"
    chrome --window-size=$width,800 --dump-dom "file://$tmp/probe.html" >"$tmp/probe.dom"
    read -r scroll client verdict_end overview_row least < <(grep -o 'data-probe="[-0-9 ]*"' "$tmp/probe.dom" | tr -d '"' | cut -d= -f2)
    [ -n "${least:-}" ] || fail "$name: the probe did not run at $width px"
    [ "$scroll" -le "$client" ] || fail "$name: at $width px the page is $scroll px wide: sideways scrolling"
    [ "$verdict_end" -gt 0 ] && [ "$verdict_end" -le 800 ] ||
      fail "$name: at $width px the verdict ends at $verdict_end px, below the first screen"
    [ "$overview_row" -gt 0 ] && [ "$overview_row" -le 800 ] ||
      fail "$name: at $width px the overview's third row ends at $overview_row px, below the first screen"
    [ "$least" -ge 110 ] || fail "$name: at $width px a chart label is $((least / 10)).$((least % 10)) px, under 11"
    # The screenshot of the whole page for a person.
    local height=$(( width == 400 ? 2400 : 1400 ))
    chrome --window-size=$width,$height --screenshot="$out/$name-$width.png" "file://$page" >/dev/null
    test -s "$out/$name-$width.png" || fail "$name: no screenshot at $width px"
  done
  echo "morning_page_browser: $name: checked; screenshots $out/$name-1280.png, $out/$name-400.png"
}

# The demo watershed, as scripts/demo.sh makes it, run on the morning after
# its last download.
demo="$tmp/demo/basin/grand"
mkdir -p "$demo"
cp -R "$src/examples/grand/." "$demo/"
rm -f "$demo/level/.keep" "$demo/debug/.keep"
"$build/tools/wscgen" --for-watershed "$demo" --seed 2023 --quiet >/dev/null || fail "wscgen (demo)"
(cd "$demo" && LD_PRELOAD="$faketime_lib" FAKETIME='@2024-01-01 12:00:00' "$build/quellix" --report "$out/demo.html" \
  2023_level.cfg >/dev/null 2>"$out/demo.err") || fail "demo: quellix status $?: $(cat "$out/demo.err")"
check demo "$out/demo.html" "$out/demo.err" 8

# A faulty day: today's download holds an HTML page in place of one station's
# file and lacks another's, in a folder whose name holds accents and markup.
top="$tmp/Prévisions <crues> & co"
"$build/tools/wscgen" --out "$top" --year 2026 --stations 5 --downloads 3 --days 3 \
  --first-download 2026-12-08 --download-hour 7 --quiet >/dev/null || fail "wscgen (faulty day)"
work="$top/basin/watershed"
today="$top/wsc/20261210"
set -- "$today"/ON_*_daily_hydrometric.csv
rm -f "$1"
printf '<html><body>503 Service Unavailable</body></html>\n' >"$2"
(cd "$work" && LD_PRELOAD="$faketime_lib" FAKETIME='@2026-12-10 12:00:00' "$build/quellix" --report morning.html \
  2026_level.cfg >/dev/null 2>"$out/faulty.err")
status=$?
[ "$status" -eq 0 ] || fail "faulty day: quellix status $status: $(cat "$out/faulty.err")"
cp "$work/morning.html" "$out/faulty.html"
grep -q '^verdict: needs a look' "$out/faulty.err" || fail "faulty day: the verdict is not 'needs a look'"
check faulty "$out/faulty.html" "$out/faulty.err" 5
grep -q '<p class="word">Needs a look</p>' "$out/faulty.dom.html" || fail "faulty day: not 'Needs a look' on the page"
grep -q 'Prévisions &lt;crues&gt; &amp; co' "$out/faulty.dom.html" || fail "faulty day: the folder's name is not shown as written"
test "$(grep -c '<span class="tag red">silent</span>' "$out/faulty.dom.html")" -ge 1 || fail "faulty day: no silent station"
exit 0
