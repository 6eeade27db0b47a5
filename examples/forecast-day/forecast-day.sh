#!/usr/bin/env bash
# forecast-day.sh: today's download, the level run of today's year with its morning page and a
# chart of the last week. In a new year it starts that year's configuration from last year's
# and, in the first week, finishes last year: its run with the new year's downloads until it is
# complete.
# Every line it logs begins with the date and time, the programs' own lines too.
#
# Copy it into the watershed's working folder, make it executable (chmod +x) and run it from
# cron with its messages appended to a log, e.g. at 7:15:
#   15 7 * * * "/srv/floods/basin/grand/forecast-day.sh" >>"/srv/floods/basin/grand/forecast-day.log" 2>&1
# Its status is the worst of the day: 0 all well, 1 something to look at, 2 this script or its
# setup is wrong, 3 a run without readings.

# The configuration of a year is the year followed by this name: 2027_level.cfg.
config_name=_level.cfg

set -u
cd "$(dirname "$0")" || exit 2
dated() { while IFS= read -r line; do printf '%(%Y-%m-%d %H:%M:%S)T %s\n' -1 "$line"; done; }
say() { printf '%(%Y-%m-%d %H:%M:%S)T forecast-day: %s\n' -1 "$*"; }
end() {  # end STATUS: the day's status, said in the last line
  case $1 in
    0) say "status 0: all well" ;;
    1) say "status 1: something to look at (see above)" ;;
    2) say "status 2: this script or its setup is wrong" ;;
    3) say "status 3: a run without readings" ;;
  esac
  exit "$1"
}
status=0
worse() {  # worse STATUS: the day's status becomes STATUS unless it is already worse
  [ "$1" -gt "$status" ] && status=$1
  return 0
}
output_of() {  # output_of CONFIG: the dated product its :outputFile line names, with / for \
  local key rest
  while IFS=$' \t' read -r key rest || [ -n "$key" ]; do
    if [ "$key" = :outputFile ]; then
      rest=${rest%$'\r'}
      rest=${rest%"${rest##*[![:space:]]}"}
      [ -n "$rest" ] || return 1
      printf '%s\n' "${rest//\\//}"
      return 0
    fi
  done <"$1"
  return 1
}

# Today's year by the local clock, as the programs date their runs.
printf -v year '%(%Y)T' -1
printf -v month_day '%(%m-%d)T' -1
last=$((year - 1))
config=$year$config_name
old=$last$config_name
old_done=forecast-day-$last.done  # the line that ended the work on last year
started=

# The first run of a year starts its configuration from last year's.
if [ ! -f "$config" ]; then
  if [ ! -f "$old" ]; then
    newest=
    for f in [0-9][0-9][0-9][0-9]"$config_name"; do [ -f "$f" ] && newest=$f; done
    if [ -n "$newest" ]; then
      say "no $config nor $old in $PWD, only $newest: make $config from it by hand (\"The new year\" in Quellix's README), then this script takes it up"
    else
      say "no $config nor $old in $PWD: make this year's configuration, or set config_name at the top of this script to what follows the year in its name"
    fi
    end 2
  fi
  say "$config does not exist: the first run of $year starts it from $old"
  wscfetch --new-year "$old" 2>&1 | dated
  rc=${PIPESTATUS[0]}
  case $rc in
    0) ;;
    126 | 127) say "wscfetch not found: put the programs' folder on PATH"
       end 2 ;;
    *) say "wscfetch could not start $config from $old (status $rc, its last line says why): no run today"
       end 2 ;;
  esac
  if [ ! -f "$config" ]; then
    say "wscfetch --new-year $old did not write $config: no run today"
    end 2
  fi
  say "wscfetch: $year started: $config holds today's download entry and names this year's product"
  started=yes
fi

say "today's download, the run of $config and the chart in $PWD"
wscfetch --strict --add-entry "$config" 2>&1 | dated
rc=${PIPESTATUS[0]}
case $rc in
  0) say "wscfetch: every station downloaded" ;;
  4) say "wscfetch: a station has no file today or one without readings; its column stays behind (status 4, its last line names them)"
     worse 1 ;;
  1) say "wscfetch did not download every station (status 1, its last lines say why); the run uses what is there"
     worse 1 ;;
  3) say "wscfetch: today's entry is not in $config: add it (status 3, see its last line)"
     worse 1 ;;
  2) say "wscfetch was called wrongly: fix this script (status 2)"
     end 2 ;;
  126 | 127) say "wscfetch not found: put the programs' folder on PATH"
     end 2 ;;
  *) if [ "$rc" -gt 128 ]; then
       say "wscfetch was interrupted (signal $((rc - 128))); the run uses what is there"
     else
       say "wscfetch ended with status $rc; the run uses what is there"
     fi
     worse 1 ;;
esac
quellix --strict --quiet --report morning.html "$config" 2>&1 | dated
rc=${PIPESTATUS[0]}
[ -f morning.html ] && say "the morning page: $PWD/morning.html"
case $rc in
  0) say "quellix: products written, the verdict is clean" ;;
  4) say "quellix: products written, but they need a look (status 4, its verdict line says why)"
     worse 1 ;;
  1) say "quellix: the run stopped; the products are those of the last good run (status 1)"
     end 1 ;;
  3) if [ "$month_day" = 01-01 ]; then
       say "quellix: $year has no row to write on 1 January, as expected (status 3): its first rows come with tomorrow's run"
     else
       say "quellix: the run found no reading at all; products holding readings were kept: check the downloads (status 3)"
       end 3
     fi ;;
  2) say "quellix was called wrongly: fix this script; the products are those of the last good run (status 2)"
     end 2 ;;
  126 | 127) say "quellix not found: put the programs' folder on PATH"
     end 2 ;;
  *) if [ "$rc" -gt 128 ]; then
       say "quellix was interrupted (signal $((rc - 128))); the products are those of the last good run or of this one: run it again"
     else
       say "quellix ended with status $rc; the products are those of the last good run or of this one: run it again"
     fi
     end 1 ;;
esac

# Last year, finished with the first downloads of this year: they hold the last hours of
# 31 December, and a late file of a station may come a day or more later. After a week the
# day's script leaves it: what is still missing then is a gauge's outage, not a late file,
# and is for a forecaster to look at.
if [ -f "$old" ] && [ ! -f "$old_done" ]; then
  if [ -n "$started" ] || [[ $month_day < 01-08 ]]; then
    say "$last: today's entry in $old, then its run, to finish it"
    wscfetch --entry-only "$old" 2>&1 | dated
    rc=${PIPESTATUS[0]}
    case $rc in
      0) say "wscfetch: today's entry is in $old" ;;
      3) say "wscfetch: today's entry could not be added to $old (status 3, see its last line); its run reads the entries it has"
         worse 1 ;;
      2) say "wscfetch was called wrongly: fix this script (status 2)"
         end 2 ;;
      126 | 127) say "wscfetch not found: put the programs' folder on PATH"
         end 2 ;;
      *) say "wscfetch ended with status $rc; the run of $last reads the entries $old has"
         worse 1 ;;
    esac
    quellix --strict --quiet --report "morning-$last.html" "$old" 2>&1 | dated
    rc=${PIPESTATUS[0]}
    [ -f "morning-$last.html" ] && say "the page of $last: $PWD/morning-$last.html"
    case $rc in
      0) line=$(say "$last is complete: $old is no longer run")
         printf '%s\n' "$line"
         if ! printf '%s\n' "$line" >"$old_done"; then
           say "$old_done could not be written: $old runs again tomorrow"
           worse 1
         fi ;;
      4) if [[ $month_day < 01-07 ]]; then
           say "$last is not complete yet: its verdict line names the stations and hours missing; $old runs again with tomorrow's download (status 4)"
         else
           say "$last is not complete: its verdict line names the stations and hours missing; a week of $year is over, so this was its last run (status 4)"
         fi
         worse 1 ;;
      1) say "quellix: the run of $last stopped; its products are those of its last good run: it runs again tomorrow (status 1)"
         worse 1 ;;
      3) say "quellix: the run of $last found no reading at all; products holding readings were kept: check the downloads (status 3)"
         worse 3 ;;
      2) say "quellix was called wrongly: fix this script (status 2)"
         end 2 ;;
      126 | 127) say "quellix not found: put the programs' folder on PATH"
         end 2 ;;
      *) say "quellix ended with status $rc in the run of $last: it runs again tomorrow"
         worse 1 ;;
    esac
  else
    line=$(say "$old is no longer run: a week of $year has passed; its products stay as its last run left them (its last verdict: morning-$last.html); to finish it by hand: wscfetch --entry-only $old, then quellix $old")
    printf '%s\n' "$line"
    if ! printf '%s\n' "$line" >"$old_done"; then
      say "$old_done could not be written"
      worse 1
    fi
  fi
fi

# The chart of the last week: on 1 January that of last year's product, this year's has no row.
chart=$config
[ "$month_day" = 01-01 ] && [ -f "$old" ] && chart=$old
if ! product=$(output_of "$chart"); then
  say "$chart has no :outputFile line: no chart today"
  worse 1
  end "$status"
fi
tb0plot "$product" --days 7 --units m 2>&1 | dated
rc=${PIPESTATUS[0]}
case $rc in
  0) say "tb0plot: chart written" ;;
  2) say "tb0plot was called wrongly: fix this script (status 2)"
     end 2 ;;
  126 | 127) say "tb0plot not found: put the programs' folder on PATH"
     end 2 ;;
  *) if [ "$rc" -gt 128 ]; then
       say "tb0plot was interrupted (signal $((rc - 128))): no chart today"
     else
       say "tb0plot: no chart today (status $rc, its lines say why)"
     fi
     worse 1 ;;
esac
end "$status"
