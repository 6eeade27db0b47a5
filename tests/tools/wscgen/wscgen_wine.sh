#!/usr/bin/env bash
# wscgen.exe under wine: a folder with accents, and a failure that says why.
# usage: wscgen_wine.sh WINDOWS_BUILD   (tools/wscgen.exe there)
set -u
exe="$(cd "$1" && pwd)/tools/wscgen.exe"
export WINEDEBUG=-all WINEPREFIX="$(cd "$1" && pwd)/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
export LANG=C.UTF-8
# Started by wine straight from a terminal, a program has a console of its own
# and would wait for Enter at its end: these runs have no one to press it.
exec </dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "wscgen_wine: $*" >&2
  exit 1
}
cd "$dir"

# A watershed under a folder with accents, its files all there.
wine "$exe" --out 'crue été' --stations 2 --downloads 1 >out 2>err ||
  fail "accented folder: exit status $?: $(cat err)"
tr -d '\r' <out | grep -qx 'crue été\\basin\\watershed' || fail "not named: $(cat out)"
test -s 'crue été/basin/watershed/level_station_list.xyz' || fail "no station list: $(ls -R)"
test -s 'crue été/basin/watershed/2020_level.cfg' || fail "no configuration"
ls 'crue été/wsc/'*/ | grep -q '_daily_hydrometric.csv' || fail "no provider file"

# A file that cannot be made: its name and the system's reason, status 1.
mkdir -p held/basin/watershed/level_station_list.xyz
wine "$exe" --out held --stations 2 --downloads 1 >out 2>err
test $? -eq 1 || fail "an unwritable file: exit status"
tr -d '\r' <err | grep -q '^wscgen: cannot create held\\basin\\watershed\\level_station_list.xyz: .' ||
  fail "no reason: $(cat err)"
echo "wscgen_wine: a folder with accents and a failure with its reason"
