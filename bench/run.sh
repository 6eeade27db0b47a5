#!/usr/bin/env bash
# Whole-run benchmarks against the physical floor, on generated watersheds.
#
#   bash bench/run.sh [S|M|W ...]     (default: S M W)
#
# Scenarios (from wscgen, under a temporary folder, removed afterwards):
#   S  10 stations x 10 daily downloads of 30 days of 5-minute readings
#   M  50 stations x 40 daily downloads (about 17 million lines, 880 MB)
#   W  1,500 stations, one download of one day: the run writes wide tables
# For each: the whole run under a fixed date (libfaketime preloaded), the median of several
# runs with min and max, peak resident memory, and the floor measured in the
# same invocation on the same files: for S and M, wc -l of every CSV file
# (reading and counting the lines: the target) and cat of them (reading
# only); for W, cat of the inputs plus writing a file of the products' size
# durably (dd conv=fsync, as the products are fsynced before their rename).
# Ratios are of medians. Never part of the test suite's pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-7}

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target quellix wscgen >/dev/null
bin="$root/build/release/quellix"
gen="$root/build/release/tools/wscgen"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Prints the median, min and max of the numbers on stdin.
stats() { sort -g | awk '{a[NR]=$1} END {printf "%.3f %.3f %.3f\n", a[int((NR+1)/2)], a[1], a[NR]}'; }
# Seconds of wall time of a command, run $runs times after one warm-up.
timed() {
  "$@" >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
  done | stats
}

# The clock is fixed by preloading libfaketime, never through the faketime
# wrapper, whose named semaphore can collide with one a killed wrapper left.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n 1)
fixed_at() {  # fixed_at "DATE TIME" COMMAND...: COMMAND with the clock at that instant
  local when=$1
  shift
  LD_PRELOAD="$faketime_lib" FAKETIME="@$when" "$@"
}

scenario() {
  local name=$1
  local dir="$tmp/$name"
  local when opts
  case $name in
    S) opts="--stations 10 --downloads 10 --days 30 --first-download 2020-03-01"; when="2020-04-20 10:00:00" ;;
    M) opts="--stations 50 --downloads 40 --days 30 --first-download 2020-03-01"; when="2020-05-20 10:00:00" ;;
    W) opts="--stations 1500 --downloads 1 --days 1 --first-download 2020-12-30"; when="2021-01-10 10:00:00" ;;
  esac
  # shellcheck disable=SC2086
  local work
  work=$("$gen" --out "$dir" $opts --quiet)
  local bytes lines files
  files=$(find "$dir/wsc" -type f | wc -l)
  bytes=$(find "$dir/wsc" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
  lines=$(find "$dir/wsc" -type f -exec cat {} + | wc -l)

  cd "$work"
  read -r run_med run_min run_max < <(timed fixed_at "$when" "$bin" 2020_level.cfg)
  local rss
  rss=$( { /usr/bin/time -v env LD_PRELOAD="$faketime_lib" FAKETIME="@$when" "$bin" 2020_level.cfg >/dev/null; } 2>&1 |
        awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
  local product_bytes
  product_bytes=$(cat level/*.tb0 | wc -c)

  local cat_med cat_min cat_max floor_med floor_name
  read -r cat_med cat_min cat_max < <(timed bash -c "find '$dir/wsc' -type f -exec cat {} + >/dev/null")
  if [ "$name" = W ]; then
    local w_med w_min w_max
    read -r w_med w_min w_max < <(timed bash -c "rm -f '$tmp/W.out'; dd if=/dev/zero of='$tmp/W.out' bs=1M count=$product_bytes iflag=count_bytes conv=fsync status=none")
    floor_med=$(echo "$cat_med + $w_med" | bc -l)
    floor_name="cat of the inputs ($cat_med s, min $cat_min, max $cat_max) + dd conv=fsync of $product_bytes bytes ($w_med s, min $w_min, max $w_max)"
  else
    local wc_med wc_min wc_max
    read -r wc_med wc_min wc_max < <(timed bash -c "find '$dir/wsc' -type f -exec wc -l {} + >/dev/null")
    floor_med=$wc_med
    floor_name="wc -l of the CSV files (min $wc_min, max $wc_max); cat of them $cat_med s (min $cat_min, max $cat_max)"
  fi
  cd "$root"

  printf '%s: %d files, %d lines, %d bytes in; %d bytes of products\n' \
    "$name" "$files" "$lines" "$bytes" "$product_bytes"
  printf '   quellix  median %s s (min %s, max %s), peak RSS %s KB\n' "$run_med" "$run_min" "$run_max" "$rss"
  printf '   floor    median %s s: %s\n' "$floor_med" "$floor_name"
  printf '   ratio    %.2fx the floor\n' "$(echo "$run_med / $floor_med" | bc -l)"
  rm -rf "$dir"
}

for s in "${@:-S M W}"; do
  for one in $s; do scenario "$one"; done
done
