#!/usr/bin/env bash
# Records everything Quellix's programs leave on four days, so that a change
# meant to keep behaviour can be shown to keep it byte for byte: the demo, a
# faulty day, the turn of a year and a national run. For each command it keeps
# the standard output, the standard error, the exit status and every file of
# the working folders afterwards.
#
#   bash scripts/same_behaviour.sh BUILD_DIR OUT_DIR
#   bash scripts/same_behaviour.sh build/release /tmp/after
#   diff -r /tmp/before /tmp/after && echo same
#
# BUILD_DIR holds quellix, wscfetch/wscfetch, tools/wscgen and tools/tb0plot
# (a release build). The scenarios are always made in the same folder, so that
# the paths the programs print are the same from one build to the next, and the
# clock is fixed by preloading libfaketime.
set -euo pipefail
[ $# -eq 2 ] || {
  echo "usage: same_behaviour.sh BUILD_DIR OUT_DIR" >&2
  exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
out=$2
quellix="$bin/quellix"
wscfetch="$bin/wscfetch/wscfetch"
wscgen="$bin/tools/wscgen"
tb0plot="$bin/tools/tb0plot"
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] || {
  echo "same_behaviour.sh: libfaketime is needed (apt-get install libfaketime)" >&2
  exit 1
}

place=/tmp/quellix-same-behaviour
# One recording at a time: two would share the scenario folder.
exec 9>"$place.lock"
flock 9
rm -rf "$place" "$out"
mkdir -p "$place" "$out"

# run NAME CLOCK COMMAND...: one command at a fixed clock, its outputs kept.
step=0
run() {
  local name=$1 clock=$2
  shift 2
  step=$((step + 1))
  local tag
  tag=$(printf '%s/%02d-%s' "$out/$scenario" "$step" "$name")
  local status=0
  LD_PRELOAD="$faketime_lib" FAKETIME="@$clock" "$@" >"$tag.stdout" 2>"$tag.stderr" || status=$?
  echo "$status" >"$tag.status"
}
# keep: every file of the scenario's folder, after its commands.
keep() {
  mkdir -p "$out/$scenario/files"
  cp -R "$place/$scenario/." "$out/$scenario/files/"
}

# The demo: the Grand River, 2023, run long after its year.
scenario=demo
mkdir -p "$out/$scenario"
work="$place/demo/basin/grand"
mkdir -p "$work"
cp -R "$root/examples/grand/." "$work/"
rm -f "$work/level/.keep" "$work/debug/.keep"
"$wscgen" --for-watershed "$work" --seed 2023 --quiet >/dev/null
cd "$work"
run check "2027-01-04 06:00:00" "$quellix" --check 2023_level.cfg
run run "2027-01-04 06:00:00" "$quellix" --report "$place/demo/morning.html" 2023_level.cfg
run strict "2027-01-04 06:05:00" "$quellix" --strict 2023_level.cfg
run plot "2027-01-04 06:06:00" "$tb0plot" level/20230101_lvl.tb0 -o "$place/demo/grand.svg" \
  --units m --coverage
keep

# A faulty day: twelve stations, one file missing, one heading only, one with
# broken lines, one with a hole in the middle, a level that matters and a bad
# line in the levels file.
scenario=faulty
mkdir -p "$out/$scenario"
work=$("$wscgen" --out "$place/faulty" --prefix 02GA --stations 12 --year 2026 --downloads 3 \
  --first-download 2026-12-10 --days 10 --seed 7 --gap-rate 0.02 --quiet)
cd "$work"
files=(../../wsc/20261212/*.csv)
rm -f "${files[0]}"
head -n 1 "${files[1]}" >"$place/head" && mv "$place/head" "${files[1]}"
sed -i '5s/,/;;/;9s/[0-9]\.[0-9]/x.y/;12d' "${files[2]}"
sed -i '40,60d' "${files[3]}"
station=$(basename "${files[4]}" | cut -d_ -f2)
level=$(tail -n 1 "${files[4]}" | cut -d, -f3)
printf '# levels that matter\n%s watch=%s warning=999\n02GA999 watch=1\nbad line here\n' \
  "$station" "$level" >level_thresholds.txt
run check "2026-12-12 10:00:00" "$quellix" --check 2026_level.cfg
run run "2026-12-12 10:00:00" "$quellix" --report "$place/faulty/morning.html" 2026_level.cfg
run strict "2026-12-12 10:01:00" "$quellix" --strict 2026_level.cfg
run add-entry "2026-12-13 08:00:00" "$wscfetch" --entry-only 2026_level.cfg
run next "2026-12-13 10:00:00" "$quellix" --report "$place/faulty/morning.html" 2026_level.cfg
keep

# The turn of a year: downloads from 28 December to 2 January, the old year
# finished and the new one started by command.
scenario=new-year
mkdir -p "$out/$scenario"
work=$("$wscgen" --out "$place/new-year" --prefix 02AB --stations 6 --year 2026 --downloads 6 \
  --first-download 2026-12-28 --days 5 --seed 11 --quiet)
cd "$work"
run forgotten "2027-01-02 10:00:00" "$quellix" 2026_level.cfg
run new-year "2027-01-02 10:01:00" "$wscfetch" --new-year 2026_level.cfg
run again "2027-01-02 10:01:30" "$wscfetch" --new-year 2026_level.cfg
run old "2027-01-02 10:02:00" "$quellix" --strict --report "$place/new-year/m2026.html" \
  2026_level.cfg
run check-new "2027-01-02 10:03:00" "$quellix" --check 2027_level.cfg
run new "2027-01-02 10:03:00" "$quellix" --report "$place/new-year/m2027.html" 2027_level.cfg
keep

# A national run: 1,500 stations, two downloads, with its page.
scenario=national
mkdir -p "$out/$scenario"
work=$("$wscgen" --out "$place/national" --stations 1500 --downloads 2 --days 8 \
  --first-download 2020-12-29 --quiet)
cd "$work"
run run "2020-12-30 10:00:00" "$quellix" --report "$place/national/page.html" 2020_level.cfg
keep

rm -rf "$place"
echo "same_behaviour.sh: $(find "$out" -type f | wc -l) files in $out"
