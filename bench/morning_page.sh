#!/usr/bin/env bash
# The morning page of the national scenario: 1,500 stations, one download of
# 8 days, run on the morning after it, so that every chart has a week of
# readings. Measures the run with and without --report (RUNS runs each,
# alternated, after a warm-up; the medians and their difference, and the
# median and the middle half's mean of the paired differences), the page's
# size, and the time headless Chromium takes to render it (--dump-dom, and a
# screenshot 1280 pixels wide), against an empty page's. Never part of the
# test suite's pass or fail.
#
#   bash bench/morning_page.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-21}

cmake --preset release >/dev/null
cmake --build --preset release --target quellix wscgen >/dev/null
bin="$root/build/release/quellix"
gen="$root/build/release/tools/wscgen"
browser=$(command -v chromium || command -v chromium-browser || true)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stats() { sort -g | awk '{a[NR]=$1} END {printf "%.3f %.3f %.3f\n", a[int((NR+1)/2)], a[1], a[NR]}'; }
seconds() {  # seconds of wall time of one run of the command
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

# The clock is fixed by preloading libfaketime, never through the faketime
# wrapper, whose named semaphore can collide with one a killed wrapper left.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n 1)
at() { LD_PRELOAD="$faketime_lib" FAKETIME="@2020-12-30 10:00:00" "$@"; }
work=$("$gen" --out "$tmp/P" --stations 1500 --downloads 1 --days 8 --first-download 2020-12-30 \
  --quiet)
cd "$work"
at "$bin" 2020_level.cfg >/dev/null 2>&1 || true
at "$bin" --report "$tmp/page.html" 2020_level.cfg >/dev/null 2>&1 || true
: >"$tmp/plain" && : >"$tmp/page"
# Pairs in turn plain first and page first, so that neither always runs
# after the other.
for k in $(seq "$runs"); do
  if [ $((k % 2)) -eq 1 ]; then
    seconds at "$bin" 2020_level.cfg >>"$tmp/plain"
    seconds at "$bin" --report "$tmp/page.html" 2020_level.cfg >>"$tmp/page"
  else
    seconds at "$bin" --report "$tmp/page.html" 2020_level.cfg >>"$tmp/page"
    seconds at "$bin" 2020_level.cfg >>"$tmp/plain"
  fi
done
# Each run with the page against the run without it beside it: the median
# of these differences, and the mean of their middle half, less swayed by a
# machine whose speed drifts than the medians of each.
paste "$tmp/plain" "$tmp/page" | awk '{print ($2 - $1) * 1000}' >"$tmp/pairs"
read -r d_med d_min d_max < <(stats <"$tmp/pairs")
d_iqm=$(sort -g "$tmp/pairs" | awk '{a[NR]=$1} END {q=int(NR/4); s=0; for (i=q+1; i<=NR-q; i++) s+=a[i]; printf "%.1f", s/(NR-2*q)}')
read -r p_med p_min p_max < <(stats <"$tmp/plain")
read -r r_med r_min r_max < <(stats <"$tmp/page")
bytes=$(wc -c <"$tmp/page.html")
echo "run without --report: $p_med s (min $p_min, max $p_max)"
echo "run with --report:    $r_med s (min $r_min, max $r_max): +$(echo "($r_med - $p_med) * 1000" | bc -l | xargs printf '%.0f') ms, $(echo "($r_med / $p_med - 1) * 100" | bc -l | xargs printf '%+.1f')%"
echo "paired differences: median +$(printf '%.0f' "$d_med") ms ($(echo "$d_med / ($p_med * 10)" | bc -l | xargs printf '%+.1f')%; from $(printf '%.0f' "$d_min") to $(printf '%.0f' "$d_max") ms); mean of the middle half $d_iqm ms ($(echo "$d_iqm / ($p_med * 10)" | bc -l | xargs printf '%+.1f')%)"
echo "page: $bytes bytes ($(grep -c '<svg ' "$tmp/page.html") charts); gzip -9: $(gzip -9c "$tmp/page.html" | wc -c) bytes"

if [ -z "$browser" ]; then
  echo "render: not measured: no Chromium"
  exit 0
fi
printf '<!DOCTYPE html><html><head><meta charset="utf-8"><title>x</title></head><body><p>x</p></body></html>\n' >"$tmp/empty.html"
chrome() {
  "$browser" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run \
    --user-data-dir="$tmp/profile" --hide-scrollbars "$@"
}
# The first screen: a screenshot of the window alone (1280 x 800 and
# 400 x 800), which Chromium takes once the page is loaded and that screen
# laid out and painted; the whole page: its DOM, every element parsed.
for what in empty page; do
  : >"$tmp/dom.$what" && : >"$tmp/shot.$what" && : >"$tmp/narrow.$what"
  chrome --dump-dom "file://$tmp/$what.html" >/dev/null 2>&1 || true
  for _ in $(seq 5); do
    seconds chrome --dump-dom "file://$tmp/$what.html" >>"$tmp/dom.$what"
    seconds chrome --window-size=1280,800 --screenshot="$tmp/$what.png" "file://$tmp/$what.html" \
      >>"$tmp/shot.$what"
    seconds chrome --window-size=400,800 --screenshot="$tmp/$what-400.png" \
      "file://$tmp/$what.html" >>"$tmp/narrow.$what"
  done
done
ratio() { echo "$1 / $2" | bc -l | xargs printf '%.2f'; }
read -r de _ _ < <(stats <"$tmp/dom.empty")
read -r dp dp_min dp_max < <(stats <"$tmp/dom.page")
read -r se _ _ < <(stats <"$tmp/shot.empty")
read -r sp sp_min sp_max < <(stats <"$tmp/shot.page")
read -r ne _ _ < <(stats <"$tmp/narrow.empty")
read -r np np_min np_max < <(stats <"$tmp/narrow.page")
echo "Chromium, first screen 1280 x 800: page $sp s (min $sp_min, max $sp_max), an empty page $se s: $(ratio "$sp" "$se")x"
echo "Chromium, first screen 400 x 800: page $np s (min $np_min, max $np_max), an empty page $ne s: $(ratio "$np" "$ne")x"
echo "Chromium --dump-dom, the whole page: $dp s (min $dp_min, max $dp_max), an empty page $de s: $(ratio "$dp" "$de")x"
