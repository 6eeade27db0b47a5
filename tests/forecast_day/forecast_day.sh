#!/usr/bin/env bash
# The shipped forecaster's day (examples/forecast-day/), copied as it is into a
# watershed, run against the loopback provider over a faked fortnight across the
# turn of the year, 28 December 2026 to 10 January 2027: the cron script with
# bash (Linux programs), or the batch file with wine's cmd (Windows programs),
# each in a working folder whose path holds a blank and an accent, started as
# cron or the scheduled task starts it (the guide's lines), its messages
# appended to forecast-day.log beside it. The programs are found on PATH, as the
# guide asks, and wscfetch reaches the test server through WSCFETCH_BASE_URL.
#
#   forecast_day.sh bash LINUX_BUILD           (quellix, wscfetch, tb0plot there)
#   forecast_day.sh bat  LINUX_BUILD WIN_BUILD (the .exe files in WIN_BUILD)
#
# LINUX_BUILD also gives wscgen and wscfetch_test_server. The clock is faked by
# preloading libfaketime (it reaches wine's programs too), at 07:15 Eastern
# Standard Time on each day. Each day: what the provider serves, the script's
# status, the lines it must log, and every line it logged that day dated with
# that day. At the end: both years' products hold every hour that a download
# held, as the downloads' own readings give it; the configurations hold what
# the programs wrote and nothing else; the scripts are as shipped.
set -u
kind=$1
lin=$(cd "$2" && pwd)
win=${3:+$(cd "$3" && pwd)}
here=$(cd "$(dirname "$0")" && pwd)
shipped="$here/../../examples/forecast-day"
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
# cmd writes the working folder's accented name in the OEM code page, not
# UTF-8: every log is read as text, or grep would only say "binary file
# matches" and the checks of its lines would see none.
grep() { command grep -a "$@"; }

# The watershed with its downloads of the three days before the fortnight, and
# the provider's files of each day of the fortnight kept aside for the server.
# A file holds two whole days before its download day and that day's readings
# before 07:00 in the stations' standard time (UTC-5), that is before the faked
# clock: 1 January's files hold the last hours of 31 December.
top="$tmp/Prévisions crues"
days=()
for d in 28 29 30 31; do days+=("2026-12-$d"); done
for d in 01 02 03 04 05 06 07 08 09 10; do days+=("2027-01-$d"); done
"$lin/tools/wscgen" --out "$top" --year 2026 --stations 3 --downloads 3 --days 2 \
  --first-download 2026-12-25 --download-hour 7 --quiet >/dev/null || fail "wscgen"
"$lin/tools/wscgen" --out "$tmp/provider" --year 2026 --stations 3 --downloads ${#days[@]} --days 2 \
  --first-download "${days[0]}" --download-hour 7 --quiet >/dev/null || fail "wscgen (the fortnight)"
work="$top/basin/watershed"
log="$work/forecast-day.log"
stations=$(awk '{ print $3 }' "$work/level_station_list.xyz")
first=$(head -n 1 <<<"$stations") second=$(sed -n 2p <<<"$stations")
cp "$work/2026_level.cfg" "$tmp/2026_level.cfg.before"

# The script as shipped, copied into the working folder as the guide says.
if [ "$kind" = bash ]; then
  script=forecast-day.sh
  cp "$shipped/$script" "$work/" && chmod +x "$work/$script" || fail "no $script in examples"
else
  script=forecast-day.bat
  cp "$shipped/$script" "$work/" || fail "no $script in examples"
  # cmd reads a batch file with LF line ends wrongly at a goto or call: the
  # repository keeps it with CRLF.
  ! grep -qv $'\r$' "$work/$script" || fail "$script has lines without CRLF"
fi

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
  # The scheduled task's command, as the guide's /TR gives it to cmd, from a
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

provide() {  # provide DAY all|404|heading|none: that day's files, the first station's missing or the second's cut to its heading, or none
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

day() {  # day DAY PATH_FIRST EXPECTED_STATUS LINE...: the script once on DAY, as cron or the task starts it
  local date=$1 first=$2 want=$3 got before lines line
  shift 3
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
  for line in "$@"; do
    grep -qF "forecast-day: $line" <<<"$lines" || fail "$date: no \"$line\" in the day's log:
$lines"
  done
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
# no_line DAY TEXT: the log of DAY's last run has no line of the script holding TEXT
no_line() {
  ! grep -F "forecast-day: $2" "$tmp/days/$1" || fail "$1: \"$2\" logged"
}

mkdir -p "$tmp/days"
ls -A "$top" >"$tmp/days/top.before"
ls -A "$tmp" >"$tmp/days/tmp.before"
done_file="$work/forecast-day-2026.done"
svg26="$work/level/20260101_lvl.svg"

# A folder without this year's configuration nor last year's, then with only
# an older year's: the script says what to do and ends with status 2.
setup_wrong() {  # setup_wrong TEXT: the script in a folder of its own on 28 December logs TEXT
  local got
  if [ "$kind" = bash ]; then
    (cd / && PATH="$bin:$PATH" LD_PRELOAD="$faketime_lib" FAKETIME="@${days[0]} 12:15:00" \
      "$tmp/days/setup/$script" >"$tmp/days/setup.log" 2>&1)
    got=$?
  else
    (cd "$tmp/days/setup" && WINEPATH="$(winepath -w "$bin")" LD_PRELOAD="$faketime_lib" \
      FAKETIME="@${days[0]} 12:15:00" wine cmd /c "$script" >"$tmp/days/setup.log" 2>&1)
    got=$?
  fi
  [ "$got" -eq 2 ] && grep "forecast-day: " "$tmp/days/setup.log" | grep -qF "$1" ||
    fail "a folder without 2026_level.cfg: status $got, not 2 with \"$1\": $(tr -d '\r' <"$tmp/days/setup.log")"
}
mkdir -p "$tmp/days/setup"
cp "$work/$script" "$tmp/days/setup/"
setup_wrong "no 2026_level.cfg nor 2025_level.cfg in "
cp "$work/2026_level.cfg" "$tmp/days/setup/2024_level.cfg"
setup_wrong "only 2024_level.cfg: make 2026_level.cfg from it by hand"

# 28 December: every station downloaded, products written, the chart drawn.
provide "${days[0]}" all
day "${days[0]}" "" 0 "quellix: products written, the verdict is clean" "tb0plot: chart written" \
  "the morning page: "
for s in $stations; do
  test -s "$top/wsc/20261228/ON_${s}_daily_hydrometric.csv" || fail "$s not downloaded"
done
test -s "$work/level/20260101_lvl.tb0" || fail "no dated product"
test -s "$svg26" || fail "no chart"
grep -q '<p class="word">Clean</p>' "$work/morning.html" || fail "28 December's page does not say Clean"

# 29 December: wscfetch killed after today's entry and files were in place:
# the run still runs on them.
provide "${days[1]}" all
if [ "$kind" = bash ]; then
  day "${days[1]}" "$killed" 1 "wscfetch was interrupted (signal 15); the run uses what is there" \
    "quellix: products written, the verdict is clean"
else
  day "${days[1]}" "$killed" 1 "wscfetch was interrupted - 0xC000013A" \
    "quellix: products written, the verdict is clean"
fi

# 30 December: nothing found at the provider (a wrong address or province).
provide "${days[2]}" none
day "${days[2]}" "" 1 "wscfetch did not download every station"

# 31 December: all well again; the next day's files fill the day without files.
provide "${days[3]}" all
day "${days[3]}" "" 0 "wscfetch: every station downloaded" "quellix: products written, the verdict is clean"
test ! -e "$work/2027_level.cfg" || fail "2027_level.cfg made in 2026"

# 1 January: the first run of 2027 starts 2027_level.cfg; its run has no row
# yet; 2026 is run with today's files, whose second station holds its heading
# only: 31 December's last hours of that station are missing. The chart is of
# 2026's product.
provide "${days[4]}" heading
cksum <"$svg26" >"$tmp/days/svg.before"
day "${days[4]}" "" 1 "2027_level.cfg does not exist: the first run of 2027 starts it from 2026_level.cfg" \
  "wscfetch: 2027 started: 2027_level.cfg" \
  "wscfetch: a station has no file today or one without readings" \
  "quellix: 2027 has no row to write on 1 January, as expected" \
  "wscfetch: today's entry is in 2026_level.cfg" \
  "2026 is not complete yet: its verdict line names the stations and hours missing; 2026_level.cfg runs again with tomorrow's download" \
  "the page of 2026: " "tb0plot: chart written"
test -s "$work/2027_level.cfg" || fail "1 January: no 2027_level.cfg"
sed -n '/forecast-day: 2026: today/,$p' "$tmp/days/${days[4]}" | grep -q "verdict: needs a look: .*$second" ||
  fail "1 January: 2026's verdict does not name $second:
$(cat "$tmp/days/${days[4]}")"
test ! -e "$done_file" || fail "1 January: 2026 taken for done"
test ! -e "$work/level/20270101_lvl.svg" || fail "1 January: a chart of 2027's product"
cksum <"$svg26" | cmp -s - "$tmp/days/svg.before" && fail "1 January: 2026's chart not drawn again"

# 2 January: the first station 404 today; its 1 January file holds its last
# hours of 2026, and the second station's file of today holds its own: 2026 is
# complete, and said so once in the marker.
provide "${days[5]}" 404
day "${days[5]}" "" 1 "wscfetch: a station has no file today or one without readings" \
  "quellix: products written, but they need a look" \
  "wscfetch: today's entry is in 2026_level.cfg" "2026 is complete: 2026_level.cfg is no longer run" \
  "tb0plot: chart written"
no_line "${days[5]}" "2027_level.cfg does not exist"
[ "$(tr -d '\r' <"$done_file" | grep -c "^2027-01-02 .*2026 is complete: 2026_level.cfg is no longer run$\|^1/2/2027 .*2026 is complete: 2026_level.cfg is no longer run$")" = 1 ] &&
  [ "$(wc -l <"$done_file")" = 1 ] || fail "2 January: the marker does not hold the dated line: $(cat "$done_file")"

# 3 January: all well; 2026 is done, so it is not run. Then the marker is
# deleted, as the guide says to run 2026 again: in the first week it is.
provide "${days[6]}" all
day "${days[6]}" "" 0 "wscfetch: every station downloaded" "quellix: products written, the verdict is clean"
no_line "${days[6]}" "2026"
rm "$done_file"
day "${days[6]}" "" 0 "2026: today's entry in 2026_level.cfg, then its run" \
  "2026 is complete: 2026_level.cfg is no longer run"

# 4 January: the programs' folder not on PATH; then the run stops (no level
# folder); then the day is run again once both are fixed.
provide "${days[7]}" all
mv "$bin/wscfetch${win:+.exe}" "$tmp/wscfetch.away"
day "${days[7]}" "" 2 "wscfetch not found: put the programs' folder on PATH"
mv "$tmp/wscfetch.away" "$bin/wscfetch${win:+.exe}"
mv "$work/level" "$work/level.away"
day "${days[7]}" "" 1 "quellix: the run stopped; the products are those of the last good run"
mv "$work/level.away" "$work/level"
day "${days[7]}" "" 0 "tb0plot: chart written"

# 5 to 8 January: all well, 2026 left alone.
for i in 8 9 10 11; do
  provide "${days[$i]}" all
  day "${days[$i]}" "" 0 "quellix: products written, the verdict is clean" "tb0plot: chart written"
  no_line "${days[$i]}" "2026"
done

# 9 January, the marker gone again: a week of 2027 has passed, so 2026 is no
# longer run, said once with why; 10 January says nothing of it.
rm "$done_file"
provide "${days[12]}" all
day "${days[12]}" "" 0 "2026_level.cfg is no longer run: a week of 2027 has passed" \
  "quellix: products written, the verdict is clean"
no_line "${days[12]}" "2026: today's entry"
test -s "$done_file" || fail "9 January: no marker"
provide "${days[13]}" all
day "${days[13]}" "" 0 "quellix: products written, the verdict is clean" "tb0plot: chart written"
no_line "${days[13]}" "2026"

# The scripts as shipped, the configurations as the programs wrote them: 2026's
# with an entry a day up to 3 January (the last by wscfetch --entry-only), and
# 2027's with 2026's header naming its own product and an entry a day from
# 1 January.
cmp -s "$shipped/$script" "$work/$script" || fail "$script is not the shipped one"
entries() {  # entries FIRST_DAY N: the download entries of N days from FIRST_DAY
  local k
  for k in $(seq 0 $(($2 - 1))); do
    printf '..\\..\\wsc\\%s\\ON_\n' "$(date -u -d "$1 + $k days" +%Y%m%d)"
  done
}
header=$(grep -v '^\.\.' "$tmp/2026_level.cfg.before")
{ printf '%s\n' "$header"; entries 2026-12-25 10; } | diff - "$work/2026_level.cfg" >"$tmp/days/cfg.diff" ||
  fail "2026_level.cfg is not what the programs write: $(cat "$tmp/days/cfg.diff")"
{ printf '%s\n' "$header" | sed 's/20260101_lvl/20270101_lvl/'; entries 2027-01-01 10; } |
  diff - <(tr -d '\r' <"$work/2027_level.cfg") >"$tmp/days/cfg.diff" ||
  fail "2027_level.cfg is not what the programs write: $(cat "$tmp/days/cfg.diff")"

# Both products against the downloads' own readings: the first reading with a
# level of each clock hour of each station in every file downloaded, counted in
# hours from 00:00 on 1 January 2026 (standard time). Data row r of the product
# of 2026 holds hour r - 4, of 2027 hour 8760 + r - 4: 31 December's last three
# hours and 1 January's first are 2027's rows 1 to 4. A row of no reading holds
# the no-data value.
check_product() {  # check_product PRODUCT FIRST_HOUR ROWS
  awk -v first="$2" -v rows="$3" -v product="${1##*/}" '
    function days(y, m, d) {  # days from 1970-01-01 of a civil date
      y -= m <= 2; era = int(y / 400); yoe = y - era * 400
      doy = int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
      return era * 146097 + yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy - 719468
    }
    BEGIN { FS = ","; base = days(2026, 1, 1) }
    FILENAME ~ /\.csv$/ {
      sub(/\r$/, "")
      if (FNR == 1 || $3 == "" || $3 + 0 == -999) next
      split(substr($2, 1, 19), t, /[-T:]/)
      hour = (days(t[1] + 0, t[2] + 0, t[3] + 0) - base) * 24 + t[4]
      key = $1 SUBSEP hour
      if (!(key in minute) || t[5] + 0 < minute[key]) { minute[key] = t[5] + 0; level[key] = $3 + 0 }
      next
    }
    { sub(/\r$/, "") }
    $1 == ":ColumnName" { for (i = 2; i <= NF; i++) name[i - 1] = $i; n = NF - 1; next }
    $1 == ":endHeader" { data = 1; next }
    data {
      r++
      hour = first + r - 4
      for (i = 1; i <= n; i++) {
        key = name[i] SUBSEP hour
        want = key in level ? sprintf("%.3f", level[key]) : "-999.000"
        if (sprintf("%.3f", $i) != want) {
          printf "%s: row %d, %s: %s, the downloads give %s\n", product, r, name[i], $i, want
          bad++
        }
        if (key in level) held++
      }
    }
    END {
      if (r != rows) { printf "%s: %d data rows, expected %d\n", product, r, rows; bad++ }
      if (held == 0) { printf "%s: no reading compared\n", product; bad++ }
      exit bad > 0
    }' "$top"/wsc/*/ON_*_daily_hydrometric.csv FS=" " "$1" >"$tmp/days/product.diff" ||
    fail "$(head -n 20 "$tmp/days/product.diff")"
}
check_product "$work/level/20260101_lvl.tb0" 0 8760
check_product "$work/level/20270101_lvl.tb0" 8760 216
# 31 December's last hours and 1 January's first in 2027's rows 1 to 4, every
# station: the 2026 product ends with 20:00 to 20:59.
tr -d '\r' <"$work/level/20270101_lvl.tb0" | sed -n '/^:endHeader/,$p' | sed -n 2,5p | grep -q -- -999 &&
  fail "2027's first rows do not hold 31 December's last hours: $(tr -d '\r' <"$work/level/20270101_lvl.tb0" | sed -n '/^:endHeader/,$p' | sed -n 2,5p)"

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
  # The Windows page is the Linux page: both builds run on copies of the last
  # day's watershed; only the run's clock (wine's clock runs on) and the
  # working folder's spelling may differ.
  last_day=${days[13]}
  for side in lin win; do
    cp -R "$work" "$tmp/page-$side"
    rm -f "$tmp/page-$side/morning.html"
  done
  (cd "$tmp/page-lin" && LD_PRELOAD="$faketime_lib" FAKETIME="@$last_day 12:15:00" "$lin/quellix" --quiet \
    --report morning.html 2027_level.cfg >/dev/null 2>&1)
  (cd "$tmp/page-win" && LD_PRELOAD="$faketime_lib" FAKETIME="@$last_day 12:15:00" wine "$win/quellix.exe" --quiet \
    --report morning.html 2027_level.cfg >/dev/null 2>&1)
  for side in lin win; do
    test -s "$tmp/page-$side/morning.html" || fail "no morning page from the $side build"
    tr -d '\r' <"$tmp/page-$side/morning.html" |
      sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2} \(UTC/hh:mm:ss (UTC/g; s|<dt>Working folder</dt><dd>.*</dd>|(folder)|' \
        >"$tmp/page-$side.txt"
  done
  diff "$tmp/page-lin.txt" "$tmp/page-win.txt" >"$tmp/page.diff" ||
    fail "the Windows build's morning page differs from the Linux one: $(head -20 "$tmp/page.diff")"
fi
echo "forecast_day ($kind): the shipped script ran as shipped over a fortnight across the new year"
[ -n "${FORECAST_DAY_SHOW_LOG:-}" ] && cat "$log"
exit 0
