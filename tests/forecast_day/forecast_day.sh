#!/usr/bin/env bash
# The README's forecaster's day, run as written against the loopback provider:
# the cron script with bash (Linux programs), or the batch file with wine's cmd
# (Windows programs). The programs are found on PATH, as the README asks, and
# wscfetch reaches the test server through WSCFETCH_BASE_URL.
#
#   forecast_day.sh bash LINUX_BUILD           (quellix, wscfetch, tb0plot there)
#   forecast_day.sh bat  LINUX_BUILD WIN_BUILD (the .exe files in WIN_BUILD)
#
# LINUX_BUILD also gives wscgen and wscfetch_test_server. Today is the real
# date: the script's year is set to this year, as the README says to do each
# year. Each case: what the provider serves, the script's exit status, and the
# message it must print.
set -u
kind=$1
lin=$(cd "$2" && pwd)
win=${3:+$(cd "$3" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../../README.md"
fail() { echo "forecast_day ($kind): $*" >&2
  exit 1
}
tmp=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

year=$(date +%Y)
today=$(date +%Y-%m-%d)
two_days_ago=$(date -d '2 days ago' +%Y-%m-%d)
[ "$(date -d '2 days ago' +%Y)" = "$year" ] || { echo "forecast_day: skipped in the first days of a year"; exit 0; }

# The watershed, and today's provider files kept aside for the server.
"$lin/tools/wscgen" --out "$tmp/floods" --year "$year" --stations 3 --downloads 1 --days 3 \
  --first-download "$two_days_ago" --quiet >/dev/null || fail "wscgen"
"$lin/tools/wscgen" --out "$tmp/provider" --year "$year" --stations 3 --downloads 1 --days 3 \
  --first-download "$today" --quiet >/dev/null || fail "wscgen (today)"
work="$tmp/floods/basin/watershed"
stations=$(awk '{ print $3 }' "$work/level_station_list.xyz")

# The script of the README, with this year.
if [ "$kind" = bash ]; then
  script=forecast-day.sh
  awk '/^```bash$/ { on = 1; next } /^```$/ { on = 0 } on' "$readme" >"$work/$script"
else
  script=forecast-day.bat
  awk '/^```bat$/ { on = 1; next } /^```$/ { on = 0 } on' "$readme" | sed 's/$/\r/' >"$work/$script"
fi
test -s "$work/$script" || fail "no $script in the README"
sed -i "s/2026/$year/g" "$work/$script"

# The programs on PATH.
bin="$tmp/bin"
mkdir -p "$bin"
if [ "$kind" = bash ]; then
  for p in quellix wscfetch/wscfetch tools/tb0plot; do ln -s "$lin/$p" "$bin/${p##*/}"; done
else
  for p in quellix.exe wscfetch/wscfetch.exe tools/tb0plot.exe; do cp "$win/$p" "$bin/"; done
  export WINEDEBUG=-all WINEPREFIX="$win/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
fi

# The provider: a folder served like the provider's.
serve="$tmp/serve"
mkdir -p "$serve/ON/daily"
"$lin/tests/wscfetch_test_server" "$serve" >"$tmp/url" 2>"$tmp/server.err" &
server_pid=$!
for _ in $(seq 50); do [ -s "$tmp/url" ] && break; sleep 0.1; done
url=$(head -n 1 "$tmp/url")
[ -n "$url" ] || fail "the test server did not start: $(cat "$tmp/server.err")"
export WSCFETCH_BASE_URL="$url"

provide() {  # provide all|none|some: today's files of every station, none, all but one
  rm -f "$serve"/ON/daily/*
  local n=0
  for s in $stations; do
    n=$((n + 1))
    [ "$1" = none ] && continue
    [ "$1" = some ] && [ $n -eq 1 ] && continue
    cp "$tmp/provider/wsc/${today//-/}/ON_${s}_daily_hydrometric.csv" "$serve/ON/daily/"
  done
}

day() {  # day EXPECTED_STATUS MESSAGE_PATTERN: runs the script once in the watershed
  local want=$1 pattern=$2 got
  if [ "$kind" = bash ]; then
    (cd "$work" && PATH="$bin:$PATH" bash "$script") >"$tmp/out" 2>"$tmp/err"
    got=$?
  else
    (cd "$work" && WINEPATH="$(winepath -w "$bin")" wine cmd /c "$script") >"$tmp/out" 2>"$tmp/err"
    got=$?
  fi
  [ "$got" -eq "$want" ] || fail "status $got, expected $want; stderr: $(tail -n 5 "$tmp/err")"
  if [ -n "$pattern" ]; then
    grep -q "forecast-day: $pattern" "$tmp/err" || fail "no \"$pattern\" in: $(grep forecast-day "$tmp/err")"
  else
    ! grep -q "forecast-day: " "$tmp/err" || fail "a message on a good day: $(grep forecast-day "$tmp/err")"
  fi
}

# A good day: every station downloaded, products written, the chart drawn.
provide all
day 0 ""
for s in $stations; do
  test -s "$tmp/floods/wsc/${today//-/}/ON_${s}_daily_hydrometric.csv" || fail "$s not downloaded"
done
grep -q "wsc.${today//-/}.ON_" "$work/${year}_level.cfg" || fail "today's entry not added"
test -s "$work/level/${year}0101_lvl.tb0" || fail "no dated product"
test -s "$work/level/${year}0101_lvl.svg" || fail "no chart"

# A station the provider no longer serves: still a good day.
provide some
day 0 ""

# Nothing found at the provider (a wrong address or province): something to look at.
provide none
day 1 "wscfetch did not download every station"

# The run stops (no level folder): the products are those of the last good run.
provide all
mv "$work/level" "$work/level.away"
day 1 "the run stopped; the products are those of the last good run"
mv "$work/level.away" "$work/level"

# The programs' folder not on PATH: the script says so instead of blaming itself.
provide all
mv "$bin/wscfetch${win:+.exe}" "$tmp/wscfetch.away"
day 2 "wscfetch not found: put the programs' folder on PATH"
mv "$tmp/wscfetch.away" "$bin/wscfetch${win:+.exe}"

echo "forecast_day ($kind): the README's script ran as written on 5 days"
