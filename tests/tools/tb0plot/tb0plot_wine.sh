#!/usr/bin/env bash
# tb0plot.exe under wine: what a Windows user does by habit.
# usage: tb0plot_wine.sh WINDOWS_BUILD   (tools/tb0plot.exe there)
set -u
exe="$(cd "$1" && pwd)/tools/tb0plot.exe"
export WINEDEBUG=-all WINEPREFIX="$(cd "$1" && pwd)/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export LANG=C.UTF-8
# Started by wine straight from a terminal, a program has a console of its own
# and would wait for Enter at its end: these runs have no one to press it.
exec </dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "tb0plot_wine: $*" >&2
  exit 1
}
cd "$dir"
printf '%s\n' ':FileType tb0  ASCII  EnSim 1.0' ':StartDate          2020/01/10   6:00:00' \
  ':deltaT                      1' ':ColumnMetaData' '      :ColumnName      02GA003' \
  ':endHeader' '  163.203' '  163.210' >niveaux.tb0

# /? is the usage, status 0, no chart.
wine "$exe" '/?' >out 2>err || fail "/?: exit status $?"
grep -q '^usage: tb0plot' out || fail "/?: no usage: $(cat out err)"
test ! -e niveaux.svg || fail "/?: a chart was drawn"

# An accented title and chart name, from the UTF-16 command line, kept.
wine "$exe" niveaux.tb0 --title 'Rivière Grand niveaux' -o 'crue été.svg' >out 2>err ||
  fail "accented title: exit status $?: $(cat err)"
grep -q '>Rivière Grand niveaux</text>' 'crue été.svg' || fail "the title lost its accent"
tr -d '\r' <out | grep -qx 'tb0plot: chart written: crue été.svg' || fail "not named: $(cat out)"

# A chart that cannot be written: the reason, status 1.
mkdir held.svg
wine "$exe" niveaux.tb0 -o held.svg >out 2>err
test $? -eq 1 || fail "an unwritable chart: exit status"
grep -q '^tb0plot: cannot write held.svg: ' err || fail "no reason: $(cat err)"
# A chart replaces only a chart: the accented chart again, not the tb0 file.
cp niveaux.tb0 before
wine "$exe" niveaux.tb0 -o 'crue été.svg' >out 2>err || fail "a chart again: exit status $?: $(cat err)"
wine "$exe" niveaux.tb0 -o niveaux.tb0 >out 2>err
test $? -eq 1 || fail "-o the tb0 file: exit status"
tr -d '\r' <err | grep -qx 'tb0plot: cannot write niveaux.tb0: the file there is not an SVG chart, and is kept' ||
  fail "-o the tb0 file: $(cat err)"
cmp -s before niveaux.tb0 || fail "-o the tb0 file: the file was changed"
# NUL, in any case, is written in place as /dev/null is on Linux: status 0, no file made.
for nul in NUL nul Nul.svg; do
  wine "$exe" niveaux.tb0 -o "$nul" >out 2>err || fail "-o $nul: exit status $?: $(cat err)"
done
ls | grep -qi '^nul' && fail "-o NUL left a file: $(ls)"
echo "tb0plot_wine: /?, accents, an unwritable chart, a kept file and NUL as on Linux"
