#!/usr/bin/env bash
# The README's forecaster's day, run as written against the loopback provider
# over a week of faked days: the cron script with bash (Linux programs), or the
# batch file with wine's cmd (Windows programs), each in a working folder whose
# path holds a blank and an accent, started as cron or the scheduled task
# starts it (the README's lines), its messages appended to forecast-day.log
# beside it. The programs are found on PATH, as the README asks, and wscfetch
# reaches the test server through WSCFETCH_BASE_URL.
#
#   forecast_day.sh bash LINUX_BUILD           (quellix, wscfetch, tb0plot there)
#   forecast_day.sh bat  LINUX_BUILD WIN_BUILD (the .exe files in WIN_BUILD)
#
# LINUX_BUILD also gives wscgen and wscfetch_test_server. The clock is faked
# with faketime (it reaches wine's programs too), at 07:15 Eastern Standard
# Time on each day of a week of November 2026, so the script keeps its year.
# Each day: what the provider serves, the script's status, the line it must
# log, and every line it logged that day dated with that day.
set -u
kind=$1
lin=$(cd "$2" && pwd)
win=${3:+$(cd "$3" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../../README.md"
fail() { echo "forecast_day ($kind): $*" >&2
  exit 1
}
# The clock is fixed by preloading libfaketime, never through the faketime
# wrapper, whose named semaphore can collide with one a killed wrapper left.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime_lib" ] && [ -e "$faketime_lib" ] || { echo "forecast_day: skipped: libfaketime is not installed"; exit 0; }
tmp=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
export TZ=UTC LC_ALL=C.UTF-8

# The watershed with its downloads up to the day before the week, and the
# provider's files of each day of the week kept aside for the server. The
# readings of a download day end before 07:00 in the stations' standard time
# (UTC-5), that is before the faked clock.
top="$tmp/Prévisions crues"
week=(2026-11-16 2026-11-17 2026-11-18 2026-11-19 2026-11-20 2026-11-21 2026-11-22)
"$lin/tools/wscgen" --out "$top" --year 2026 --stations 3 --downloads 3 --days 2 \
  --first-download 2026-11-13 --download-hour 7 --quiet >/dev/null || fail "wscgen"
"$lin/tools/wscgen" --out "$tmp/provider" --year 2026 --stations 3 --downloads 7 --days 2 \
  --first-download "${week[0]}" --download-hour 7 --quiet >/dev/null || fail "wscgen (the week)"
work="$top/basin/watershed"
log="$work/forecast-day.log"
stations=$(awk '{ print $3 }' "$work/level_station_list.xyz")

# The script of the README, as written.
if [ "$kind" = bash ]; then
  script=forecast-day.sh
  awk '/^```bash$/ { on = 1; next } /^```$/ { on = 0 } on' "$readme" >"$work/$script"
  chmod +x "$work/$script"
else
  script=forecast-day.bat
  awk '/^```bat$/ { on = 1; next } /^```$/ { on = 0 } on' "$readme" | sed 's/$/\r/' >"$work/$script"
fi
test -s "$work/$script" || fail "no $script in the README"

# The programs on PATH. A stand-in wscfetch, on the day it is put first, runs
# the real one (today's entry and the files in place) and then ends as killed:
# by SIGTERM on Linux, with 0xC000013A (Ctrl+C) on Windows.
bin="$tmp/bin"
killed="$tmp/killed"
mkdir -p "$bin" "$killed"
if [ "$kind" = bash ]; then
  for p in quellix wscfetch/wscfetch tools/tb0plot; do ln -s "$lin/$p" "$bin/${p##*/}"; done
  printf '#!/usr/bin/env bash\n"%s" "$@"\nkill -TERM $$\n' "$bin/wscfetch" >"$killed/wscfetch"
  chmod +x "$killed/wscfetch"
else
  for p in quellix.exe wscfetch/wscfetch.exe tools/tb0plot.exe; do cp "$win/$p" "$bin/"; done
  cc=$(command -v x86_64-w64-mingw32-gcc-posix || command -v x86_64-w64-mingw32-gcc) ||
    fail "no mingw-w64 C compiler for the interrupted wscfetch"
  export WINEDEBUG=-all WINEPREFIX="$win/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  # The real one by its full name: by its name alone, the stand-in would find
  # itself first, in its own folder.
  real=$(winepath -w "$bin/wscfetch.exe" | sed 's/\\/\\\\/g')
  cat >"$tmp/killed.c" <<EOF
#include <process.h>
#include <windows.h>
int main(int argc, char** argv) {
  (void)argc;
  _spawnv(_P_WAIT, "$real", (const char* const*)argv);
  ExitProcess(0xC000013AU);
}
EOF
  "$cc" -O -o "$killed/wscfetch.exe" "$tmp/killed.c" || fail "the interrupted wscfetch did not build"
  wfolder=$(winepath -w "$work")
  # The scheduled task's command, as the README's /TR gives it to cmd, from a
  # batch file in the OEM code page, as cmd reads it (a command line given to
  # wine would have its quotes escaped).
  mkdir -p "$tmp/task"
  printf 'cmd /c ""%s\\%s" >> "%s\\forecast-day.log" 2>&1"\r\nexit %%errorlevel%%\r\n' \
    "$wfolder" "$script" "$wfolder" | iconv -f UTF-8 -t CP437 >"$tmp/task/task.bat" ||
    fail "the task's line is not in the OEM code page"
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

provide() {  # provide DAY all|404|heading|none: that day's files, one station's missing or cut to its heading, or none
  rm -f "$serve"/ON/daily/*
  local n=0 f
  for s in $stations; do
    n=$((n + 1))
    f="$tmp/provider/wsc/${1//-/}/ON_${s}_daily_hydrometric.csv"
    case $2 in
      none) ;;
      404) [ $n -eq 1 ] || cp "$f" "$serve/ON/daily/" ;;
      heading) if [ $n -eq 2 ]; then head -n 1 "$f" >"$serve/ON/daily/${f##*/}"; else cp "$f" "$serve/ON/daily/"; fi ;;
      *) cp "$f" "$serve/ON/daily/" ;;
    esac
  done
}

day() {  # day DAY PATH_FIRST EXPECTED_STATUS LINE: the script once on DAY, as cron or the task starts it
  local date=$1 first=$2 want=$3 line=$4 got before lines
  before=$(cat "$log" 2>/dev/null | wc -l)
  if [ "$kind" = bash ]; then
    (cd / && PATH="${first:+$first:}$bin:$PATH" LD_PRELOAD="$faketime_lib" FAKETIME="@$date 12:15:00" \
      "$work/$script" >>"$log" 2>&1)
    got=$?
  else
    local path
    path="$(winepath -w "$bin")"
    [ -n "$first" ] && path="$(winepath -w "$first");$path"
    (cd "$tmp/task" && WINEPATH="$path" LD_PRELOAD="$faketime_lib" FAKETIME="@$date 12:15:00" wine cmd /c task.bat) \
      >"$tmp/days/wine.out" 2>&1
    got=$?
  fi
  test -f "$log" || fail "$date: no forecast-day.log in the working folder"
  lines=$(tail -n +$((before + 1)) "$log" | tr -d '\r')
  [ "$got" -eq "$want" ] || fail "$date: status $got, expected $want; the day's log:
$lines"
  grep -qF "forecast-day: $line" <<<"$lines" || fail "$date: no \"$line\" in the day's log:
$lines"
  grep -q "forecast-day: status $want: " <<<"$lines" || fail "$date: no last line with status $want:
$lines"
  if [ "$kind" = bash ]; then
    # Every line, the programs' own too, dated with the faked day.
    ! grep -v "^$date [0-2][0-9]:[0-5][0-9]:[0-5][0-9] " <<<"$lines" >"$tmp/days/undated" ||
      fail "$date: undated lines: $(cat "$tmp/days/undated")"
  else
    # The script's own lines dated (without PowerShell, as the regional
    # settings write the date: under wine M/D/YYYY H:MM AM), with the faked day.
    local y=${date:0:4} m=$((10#${date:5:2})) d=$((10#${date:8:2}))
    ! grep "forecast-day: " <<<"$lines" | grep -v "^\($date [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\|$m/$d/$y [0-9:]* [AP]M\) forecast-day: " >"$tmp/days/undated" ||
      fail "$date: undated lines of the script: $(cat "$tmp/days/undated")"
  fi
  printf '%s\n' "$lines" >"$tmp/days/$date"
}

mkdir -p "$tmp/days"
ls -A "$top" >"$tmp/days/top.before"
ls -A "$tmp" >"$tmp/days/tmp.before"

# Monday: every station downloaded, products written, the chart drawn.
provide "${week[0]}" all
day "${week[0]}" "" 0 "quellix: products written, the verdict is clean"
for s in $stations; do
  test -s "$top/wsc/20261116/ON_${s}_daily_hydrometric.csv" || fail "$s not downloaded"
done
grep -q 'wsc.20261116.ON_' "$work/2026_level.cfg" || fail "today's entry not added"
test -s "$work/level/20260101_lvl.tb0" || fail "no dated product"
test -s "$work/level/20260101_lvl.svg" || fail "no chart"
# The morning page, named in the log, says the day in words.
grep -qF "forecast-day: the morning page: " "$tmp/days/${week[0]}" || fail "the morning page not named"
grep -q '<p class="word">Clean</p>' "$work/morning.html" || fail "Monday's page does not say Clean"

# Tuesday: a station 404 today; its column stays a day behind.
provide "${week[1]}" 404
day "${week[1]}" "" 1 "wscfetch: a station has no file today or one without readings"
grep -qF "quellix: products written, but they need a look" "$tmp/days/${week[1]}" ||
  fail "${week[1]}: the run's verdict not told"
grep -q '<p class="word">Needs a look</p>' "$work/morning.html" || fail "Tuesday's page does not say Needs a look"

# Wednesday: a station's file holds its heading only.
provide "${week[2]}" heading
day "${week[2]}" "" 1 "wscfetch: a station has no file today or one without readings"

# Thursday: all well again.
provide "${week[3]}" all
day "${week[3]}" "" 0 "wscfetch: every station downloaded"

# Friday: wscfetch killed after today's entry and files were in place: the
# run still runs on them.
provide "${week[4]}" all
if [ "$kind" = bash ]; then
  day "${week[4]}" "$killed" 1 "wscfetch was interrupted (signal 15); the run uses what is there"
else
  day "${week[4]}" "$killed" 1 "wscfetch was interrupted - 0xC000013A"
fi
grep -qF "quellix: products written, the verdict is clean" "$tmp/days/${week[4]}" ||
  fail "${week[4]}: no run after the interrupted wscfetch"

# Saturday: nothing found at the provider (a wrong address or province).
provide "${week[5]}" none
day "${week[5]}" "" 1 "wscfetch did not download every station"

# Sunday: the programs' folder not on PATH; then the run stops (no level
# folder); then the day is run again once both are fixed.
provide "${week[6]}" all
mv "$bin/wscfetch${win:+.exe}" "$tmp/wscfetch.away"
day "${week[6]}" "" 2 "wscfetch not found: put the programs' folder on PATH"
mv "$tmp/wscfetch.away" "$bin/wscfetch${win:+.exe}"
mv "$work/level" "$work/level.away"
day "${week[6]}" "" 1 "quellix: the run stopped; the products are those of the last good run"
mv "$work/level.away" "$work/level"
day "${week[6]}" "" 0 "tb0plot: chart written"

# Nothing written beside the working folder's tree or its parent (a command
# split at the blank leaves "Prévisions" there), nor where the task started.
ls -A "$top" >"$tmp/days/top.after"
ls -A "$tmp" >"$tmp/days/tmp.after"
for where in top tmp; do
  diff "$tmp/days/$where.before" "$tmp/days/$where.after" >/dev/null ||
    fail "stray files: $(diff "$tmp/days/$where.before" "$tmp/days/$where.after")"
done
if [ "$kind" = bat ]; then
  [ "$(ls -A "$tmp/task")" = task.bat ] || fail "stray files where the task started: $(ls -A "$tmp/task")"
  # The Windows page is the Linux page: both builds run on copies of the week's
  # last watershed; only the run's clock (wine's clock runs on) and the working
  # folder's spelling may differ.
  for side in lin win; do
    cp -R "$work" "$tmp/page-$side"
    rm -f "$tmp/page-$side/morning.html"
  done
  (cd "$tmp/page-lin" && LD_PRELOAD="$faketime_lib" FAKETIME="@${week[6]} 12:15:00" "$lin/quellix" --quiet \
    --report morning.html 2026_level.cfg >/dev/null 2>&1)
  (cd "$tmp/page-win" && LD_PRELOAD="$faketime_lib" FAKETIME="@${week[6]} 12:15:00" wine "$win/quellix.exe" --quiet \
    --report morning.html 2026_level.cfg >/dev/null 2>&1)
  for side in lin win; do
    test -s "$tmp/page-$side/morning.html" || fail "no morning page from the $side build"
    tr -d '\r' <"$tmp/page-$side/morning.html" |
      sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2} \(UTC/hh:mm:ss (UTC/g; s|<dt>Working folder</dt><dd>.*</dd>|(folder)|' \
        >"$tmp/page-$side.txt"
  done
  diff "$tmp/page-lin.txt" "$tmp/page-win.txt" >"$tmp/page.diff" ||
    fail "the Windows build's morning page differs from the Linux one: $(head -20 "$tmp/page.diff")"
fi
echo "forecast_day ($kind): the README's script ran as written over a week of faked days"
[ -n "${FORECAST_DAY_SHOW_LOG:-}" ] && cat "$log"
exit 0
