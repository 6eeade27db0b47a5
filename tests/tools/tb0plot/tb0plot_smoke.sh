#!/usr/bin/env bash
# tb0plot's smoke test: drawing, escaping, errors and time windows.
# usage: tb0plot_smoke.sh PATH/TO/tb0plot
set -u
plot=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "tb0plot_smoke: $*" >&2
  exit 1
}
cd "$dir"
# The header of a two-column file; $1 the start (default 2020/01/10 6:00),
# $2 and $3 the column names, $4 their unit.
header() {
  printf '%s\n' ':FileType tb0  ASCII  EnSim 1.0' ':Name               Levels <test> & more' \
    ':NoDataValue            -999.0' ':Projection         UTM' \
    ":StartDate          ${1:-2020/01/10   6:00:00}" \
    ':deltaT                      1' ':ColumnMetaData' \
    "      :ColumnUnits     ${4:-m}           ${4:-m}" \
    "      :ColumnName      ${2:-02AB006}     ${3:-A&B}" \
    '   :ColumnLocationX      523456.78   512345.60' ':endHeader'
}
{ header
  printf '%s\n' '  163.203  289.233' '  163.210  289.240' '  -999.000  289.250' '  163.190  289.260' '  163.180  289.270'
} >levels.tb0
"$plot" levels.tb0 >out || fail "exit $? on a valid file"
test "$(cat out)" = 'tb0plot: chart written: levels.svg' || fail "the chart written is not named: $(cat out)"
svg=levels.svg
test -s $svg || fail "no $svg"
test "$(grep -c '<polyline data-column="1"' $svg)" -eq 2 || fail "column 1: expected two pieces around the gap"
test "$(grep -c '<polyline data-column="2"' $svg)" -eq 1 || fail "column 2: expected one piece"
grep -q '>02AB006 (m)</text>' $svg || fail "title of column 1"
grep -q '>A&amp;B (m)</text>' $svg || fail "title of column 2, escaped"
grep -q '>Levels &lt;test&gt; &amp; more</text>' $svg || fail "chart title, escaped"
grep -q '<text [^>]*id="time-axis-title"[^>]*>Time (UTC)</text>' $svg || fail "time axis title"
test "$(head -n 1 $svg)" = '<?xml version="1.0" encoding="UTF-8"?>' || fail "XML declaration"
test "$(tail -n 1 $svg)" = '</svg>' || fail "last line"
test "$(grep -c '<svg ' $svg)" -eq 1 || fail "one svg element"
test "$(grep -c '<g ' $svg)" -eq "$(grep -c '</g>' $svg)" || fail "unbalanced g"
test "$(grep -c '<text ' $svg)" -eq "$(grep -c '</text>' $svg)" || fail "unbalanced text"
if command -v xmllint >/dev/null; then xmllint --noout $svg || fail "not well-formed"; fi

"$plot" levels.tb0 -o one.svg --columns A\&B,1 || fail "exit $? with --columns"
test "$(grep -c '<g id="panel-' one.svg)" -eq 2 || fail "--columns: two panels"
grep -A3 'id="panel-1"' one.svg | grep -q '>A&amp;B (m)<' || fail "--columns: order kept"

{ header
  printf '%s\n' '  163.203  289.233' '  163.210'
} >bad.tb0
"$plot" bad.tb0 2>err && fail "a malformed file drew"
test $? -eq 1 || fail "malformed file: exit status"
test "$(wc -l <err)" -eq 1 && grep -q 'bad.tb0:13: expected 2 values' err || fail "message: $(cat err)"
test ! -e bad.svg || fail "malformed file left an svg"

"$plot" 2>/dev/null
test $? -eq 2 || fail "no arguments: exit status"
"$plot" levels.tb0 --width x 2>/dev/null
test $? -eq 2 || fail "bad width: exit status"
"$plot" --help | grep -q '^usage: tb0plot' || fail "--help"

# The command line in the toolset's style. Per case: options | exit status |
# the stream that speaks | its first line (a pattern). The other stream stays
# empty, no chart is drawn, and after the first line comes the usage (not
# after --version, which says one line).
while IFS='|' read -r options status stream first; do
  rm -f levels.svg
  "$plot" $options >out 2>err
  code=$?
  test "$code" -eq "$status" || fail "$options: exit status $code, expected $status"
  said=out quiet=err
  [ "$stream" = err ] && said=err quiet=out
  test ! -s $quiet || fail "$options: standard $quiet is not empty: $(cat $quiet)"
  head -n 1 $said | grep -Eq "$first" || fail "$options: first line \"$(head -n 1 $said)\""
  case $options in
    --version) test "$(wc -l <$said)" -eq 1 || fail "--version: more than one line" ;;
    *) sed -n 2p $said | grep -q '^usage: tb0plot FILE.tb0' || fail "$options: no usage after the first line" ;;
  esac
  test ! -e levels.svg || fail "$options: a chart was drawn"
done <<'CASES'
--help|0|out|^tb0plot [0-9][^ ]*: an SVG chart of a tb0 file$
-h|0|out|^tb0plot [0-9][^ ]*: an SVG chart of a tb0 file$
levels.tb0 --help --bogus|0|out|^tb0plot [0-9][^ ]*: an SVG chart of a tb0 file$
--version|0|out|^tb0plot [0-9][^ ]*$
--bogus|2|err|^tb0plot: unknown option --bogus$
levels.tb0 --coverage=yes|2|err|^tb0plot: unknown option --coverage=yes$
levels.tb0 other.tb0|2|err|^tb0plot: more than one input file$
levels.tb0 --min-span 0|2|err|^tb0plot: --min-span expects a positive number, in the columns' units, not "0"$
levels.tb0 --min-span=-0.5|2|err|^tb0plot: --min-span expects a positive number, in the columns' units, not "-0.5"$
levels.tb0 --min-span 0.5m|2|err|^tb0plot: --min-span expects a positive number, in the columns' units, not "0.5m"$
levels.tb0 --min-span nan|2|err|^tb0plot: --min-span expects a positive number, in the columns' units, not "nan"$
levels.tb0 --min-span inf|2|err|^tb0plot: --min-span expects a positive number, in the columns' units, not "inf"$
levels.tb0 --min-span 1e999|2|err|^tb0plot: --min-span expects a positive number, in the columns' units, not "1e999"$
levels.tb0 --min-span|2|err|^tb0plot: --min-span needs a value$
CASES

# Time windows. days.tb0: 100 hours from 2020-01-30 0:00 (rows 0 to 99, up to
# 2020-02-03 3:00); column A holds values in rows 0 to 89, column B in rows 0
# to 79, the rest is no-data: the file ends on rows without data.
{ header '2020/01/30   0:00:00' A B cms
  awk 'BEGIN { for (r = 0; r < 100; r++)
    printf "  %8.3f  %8.3f\n", r < 90 ? 100 + r / 100 : -999, r < 80 ? 200 + r / 100 : -999 }'
} >days.tb0
# Per case: options | exit status | per drawn column "name drawn-rows-with-data of drawn-rows".
while IFS='|' read -r options status expected; do
  rm -f w.svg
  "$plot" days.tb0 -o w.svg --coverage $options >out 2>err
  code=$?
  got=$(grep -v '^tb0plot: chart written: ' out | awk '{ print $1, $2, $3, $4 }' | paste -sd ';' -)
  test "$code" -eq "$status" || fail "$options: exit status $code, expected $status: $(cat err)"
  test "$got" = "$expected" || fail "$options: drew \"$got\", expected \"$expected\""
  if [ "$status" -ne 0 ]; then
    test ! -e w.svg || fail "$options: an svg was written"
    grep -q '^usage: tb0plot' err || fail "$options: no usage line"
  fi
done <<'CASES'
|0|A 90 of 100;B 80 of 100
--days 1|0|A 25 of 25;B 15 of 25
--days 1 --columns B|0|B 25 of 25
--days=2 --columns B,A|0|B 39 of 49;A 49 of 49
--days 10|0|A 90 of 90;B 80 of 90
--from 2020-01-31 --to 2020-01-31|0|A 24 of 24;B 24 of 24
--from 2020-01-31T06:00 --to 2020-01-31T08:00|0|A 3 of 3;B 3 of 3
--from 2020-01-31T06:30 --to 2020-01-31T08:59|0|A 2 of 2;B 2 of 2
--from=2020-02-02T20:00|0|A 0 of 8;B 0 of 8
--to 2020-01-30T00:00|0|A 1 of 1;B 1 of 1
--to 2020-01-29|2|
--from 2020-02-03T04:00|2|
--from 2020-02-01 --to 2020-01-31|2|
--days 2 --from 2020-01-31|2|
--to 2020-02-01 --days 2|2|
--days 0|2|
--days x|2|
--from 2020-02-30|2|
--from 2020-01-31T24:00|2|
--to 2020-01-31T6:00|2|
--to|2|
CASES

# The window's rows span the whole time axis: the first drawn row at its left
# edge (x 80), the last at its right edge (x 936 in a chart 960 wide).
"$plot" days.tb0 -o w.svg --days 1 --columns A || fail "--days: exit $?"
grep '<polyline data-column="1"' w.svg | grep -q 'points="80\.0,[0-9.]* .* 936\.0,[0-9.]*"' ||
  fail "--days: the line does not span the axis"
"$plot" days.tb0 -o w.svg --from 2020-03-01 2>err
grep -q '^tb0plot: days.tb0: no rows from 2020-03-01 00:00 on (UTC); its rows run from 2020-01-30 00:00 to 2020-02-03 03:00$' err ||
  fail "empty window message: $(cat err)"
"$plot" days.tb0 -o w.svg --days 1 --from 2020-01-31 2>err
grep -q '^tb0plot: --days cannot be combined with --from or --to$' err || fail "--days with --from message: $(cat err)"

{ header '2020/01/30   0:00:00' A B
  printf '%s\n' '  -999.000  -999.000' '  -999.000  -999.000'
} >empty.tb0
"$plot" empty.tb0 -o w.svg || fail "a file without data is still drawn without a window"

# What the input holds, not the command line, keeps a chart from being drawn:
# status 1 and one line with the reason, no usage, no chart. Per case: input
# and options | the line (a pattern).
header >header-only.tb0
mkdir -p levels.d
while IFS='|' read -r args line; do
  rm -f w.svg
  "$plot" $args -o w.svg >out 2>err
  code=$?
  test "$code" -eq 1 || fail "$args: exit status $code, expected 1"
  test "$(cat err)" = "$line" || fail "$args: \"$(cat err)\", expected \"$line\""
  test ! -s out || fail "$args: standard output: $(cat out)"
  test ! -e w.svg || fail "$args: a chart was drawn"
done <<'CASES'
empty.tb0 --days 3|tb0plot: empty.tb0: no row of the drawn columns holds a value, so it has no last days to draw
header-only.tb0|tb0plot: header-only.tb0: no data rows (the header only): nothing to draw
header-only.tb0 --days 1|tb0plot: header-only.tb0: no data rows (the header only): nothing to draw
levels.d|tb0plot: levels.d: a folder, not a tb0 file: name a product in it
CASES

# A chart whose newest value lies more than a day before today says so on
# the chart; one of today's data has no such line. days.tb0's newest value
# is at 2020-02-02 17:00 (UTC).
# The clock is fixed by preloading libfaketime, never through the faketime
# wrapper, whose named semaphore can collide with one a killed wrapper left.
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$faketime_lib" ] || faketime_lib=$(find /usr/lib* -name libfaketime.so.1 2>/dev/null | head -n 1)
if [ -n "$faketime_lib" ] && [ -e "$faketime_lib" ]; then
  while IFS='|' read -r now note; do
    TZ=UTC LD_PRELOAD="$faketime_lib" FAKETIME="@$now" "$plot" days.tb0 -o old.svg --days 7 >/dev/null ||
      fail "$now: exit $?"
    got=$(grep -o '<text [^>]*class="old-data"[^>]*>[^<]*</text>' old.svg | sed 's/.*>\(.*\)<.*/\1/')
    test "$got" = "$note" || fail "at $now: note \"$got\", expected \"$note\""
  done <<'CASES'
2020-02-03 17:00:00|
2020-02-03 17:01:00|newest data 1 day before today
2020-03-13 12:00:00|newest data 39 days before today
CASES
  if command -v xmllint >/dev/null; then xmllint --noout old.svg || fail "a chart with its note: not well-formed"; fi
else
  echo "tb0plot_smoke: the note on old data not checked: libfaketime is not installed"
fi

# --min-span: column A of days.tb0 spans 0.89, so half a unit leaves the
# chart as it was; 5 units widen its value axis (the labels of panel 1) to
# at least 5.
"$plot" days.tb0 -o plain.svg >/dev/null || fail "days.tb0: exit $?"
"$plot" days.tb0 -o span.svg --min-span 0.5 >/dev/null || fail "--min-span 0.5: exit $?"
cmp -s plain.svg span.svg || fail "--min-span 0.5 below the columns' spans changed the chart"
"$plot" days.tb0 -o span.svg --min-span=5 --columns A >/dev/null || fail "--min-span=5: exit $?"
span=$(grep -o 'text-anchor="end">[-0-9.]*<' span.svg | tr -dc '0-9.\n-' |
  sort -g | sed -n '1p;$p' | paste -sd ' ' - | awk '{ print $2 - $1 }')
awk -v s="$span" 'BEGIN { exit !(s >= 5) }' || fail "--min-span 5: the value axis spans $span"

# Columns without a :ColumnName line are named by their number.
{ header | grep -v ':ColumnName'
  printf '%s\n' '  163.203  289.233' '  -999.000  289.240'
} >unnamed.tb0
"$plot" unnamed.tb0 -o w.svg --coverage >out || fail "unnamed columns: exit $?"
test "$(grep -v '^tb0plot: chart written: ' out | awk '{ print $1, $2, $3, $4, $5 }' | paste -sd ';' -)" = 'column 1 1 of 2;column 2 2 of 2' ||
  fail "unnamed columns: $(cat out)"

# --title and --units replace the header's texts, escaped.
"$plot" days.tb0 -o t.svg --title 'Grand <River> & "Speed"' --units "m & <cm>" || fail "--title/--units: exit $?"
grep -q '>Grand &lt;River&gt; &amp; &quot;Speed&quot;</text>' t.svg || fail "--title not shown escaped"
grep -q '>Levels' t.svg && fail "--title: the header's name is still shown"
test "$(grep -c '>[AB] (m &amp; &lt;cm&gt;)</text>' t.svg)" -eq 2 || fail "--units not shown on both panels"
grep -q '(cms)' t.svg && fail "--units: the file's unit is still shown"
"$plot" days.tb0 -o t.svg --units= || fail "--units=: exit $?"
test "$(grep -c '>[AB]</text>' t.svg)" -eq 2 || fail "--units= (empty): titles without a unit"
if command -v xmllint >/dev/null; then xmllint --noout t.svg || fail "--title/--units: not well-formed"; fi

# A title with accents is kept as given (UTF-8).
"$plot" days.tb0 -o t.svg --title 'Rivière Grand niveaux' >/dev/null || fail "accented title: exit $?"
grep -q '>Rivière Grand niveaux</text>' t.svg || fail "accented title not kept"

# A chart that cannot be written: status 1, the operating system's reason, nothing left behind.
mkdir -p ro.svg
"$plot" days.tb0 -o ro.svg >out 2>err
test $? -eq 1 || fail "an unwritable chart: exit status"
grep -q '^tb0plot: cannot write ro.svg: ' err || fail "an unwritable chart: $(cat err)"
test "$(grep -c ': ' err)" -ge 1 && ! grep -q 'cannot write ro.svg$' err || fail "no reason given: $(cat err)"
test ! -s out || fail "a chart not written is announced: $(cat out)"
test "$(ls -a | grep -c '^\.*ro\.svg.')" -eq 0 || fail "a temporary file is left: $(ls -a)"

# A chart replaces only a chart: -o naming the tb0 file itself or another file
# by a slip keeps that file (status 1, one line); an empty file is replaced.
printf ':Projection LATLONG\n' >2026_level.cfg
printf '<!DOCTYPE html>\n<html><body><svg></svg></body></html>\n' >morning.html
for target in days.tb0 2026_level.cfg morning.html; do
  cp "$target" before
  "$plot" days.tb0 -o "$target" >out 2>err
  test $? -eq 1 || fail "-o $target: exit status"
  test "$(cat err)" = "tb0plot: cannot write $target: the file there is not an SVG chart, and is kept" ||
    fail "-o $target: $(cat err)"
  cmp -s before "$target" || fail "-o $target: the file was changed"
  test ! -s out || fail "-o $target: a chart not written is announced: $(cat out)"
done
: >empty.svg
"$plot" days.tb0 -o empty.svg >/dev/null || fail "an empty file: exit $?"
grep -q '</svg>' empty.svg || fail "an empty file was not replaced by the chart"
# A standard output whose reader has gone (| head -0) or closed at the start
# ends nothing: the chart is written and the status is 0, not SIGPIPE's.
for how in pipe closed; do
  rm -f piped.svg
  if [ $how = pipe ]; then
    "$plot" levels.tb0 -o piped.svg --coverage | head -c 0
    code=${PIPESTATUS[0]}
  else
    "$plot" levels.tb0 -o piped.svg --coverage >&-
    code=$?
  fi
  test "$code" -eq 0 || fail "standard output, $how: exit status $code"
  test "$(tail -n 1 piped.svg)" = '</svg>' || fail "standard output, $how: no whole chart"
done
exit 0
