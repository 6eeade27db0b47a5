#!/usr/bin/env bash
# wscgen's smoke test: two stations, two downloads of two days each.
# usage: wscgen_smoke.sh PATH/TO/wscgen
set -eu
gen=$1
case $gen in /*) ;; *) gen=$PWD/$gen ;; esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "wscgen_smoke: $*" >&2
  exit 1
}

# The command line in the toolset's style. Per case: options | exit status |
# the stream that speaks | its first line (a pattern). The other stream stays
# empty, nothing is written, and after the first line comes the usage (not
# after --version, which says one line). A wscgen built on its own has no
# version number.
while IFS='|' read -r options status stream first; do
  code=0
  (cd "$dir" && "$gen" $options >"$dir/out" 2>"$dir/err") || code=$?
  test "$code" -eq "$status" || fail "$options: exit status $code, expected $status"
  said=$dir/out quiet=$dir/err
  [ "$stream" = err ] && said=$dir/err quiet=$dir/out
  test ! -s "$quiet" || fail "$options: the other stream is not empty: $(cat "$quiet")"
  head -n 1 "$said" | grep -Eq "$first" || fail "$options: first line \"$(head -n 1 "$said")\""
  case $options in
    --version) test "$(wc -l <"$said")" -eq 1 || fail "--version: more than one line" ;;
    *) sed -n 2p "$said" | grep -q '^usage: wscgen --out DIR' || fail "$options: no usage after the first line" ;;
  esac
  test "$(ls "$dir")" = "$(printf 'err\nout')" || fail "$options: wrote $(ls "$dir")"
done <<'CASES'
--help|0|out|^wscgen [^:]+: synthetic provider files and watersheds for tests, demos and benchmarks$
-h|0|out|^wscgen [^:]+: synthetic provider files and watersheds for tests, demos and benchmarks$
--out x --help --bogus|0|out|^wscgen [^:]+: synthetic provider files and watersheds
--version|0|out|^wscgen [^:]+$
--bogus|2|err|^wscgen: unknown option --bogus$
--out x --crlf=yes|2|err|^wscgen: unknown option --crlf=yes$
--stations 3|2|err|^wscgen: --out or --for-watershed is required$
CASES
rm -f "$dir/out" "$dir/err"

common='--stations 2 --downloads 2 --days 2 --download-hour 6 --first-download 2020-03-10 --gap-rate 0 --record-stations 2 --quiet'
work=$("$gen" --out "$dir/a" --seed 7 $common)
"$gen" --out "$dir/b" --seed 7 $common >/dev/null
"$gen" --out "$dir/c" --seed 8 $common >/dev/null
"$gen" --out "$dir/d" --seed 7 $common --crlf >/dev/null
test "$work" = "$dir/a/basin/watershed" || fail "working directory $work"
diff -r "$dir/a" "$dir/b" >/dev/null || fail "same seed, different bytes"
if diff -r "$dir/a" "$dir/c" >/dev/null
then fail "another seed gave the same bytes"
fi
test -d "$work/level" && test -d "$work/debug" || fail "level or debug folder missing"
test "$(wc -l <"$work/2020_PCdly.txt")" -eq 8785 || fail "record file is not 1 + 8784 lines"

# Every entry of the configuration names an existing file for every station.
cd "$work"
sed -n 's/\r$//; /^\.\.\\/p' 2020_level.cfg | tr '\\' / >entries
test "$(wc -l <entries)" -eq 2 || fail "expected two download entries"
while read -r x y id
do
  while read -r entry
  do
    f="${entry}${id}_daily_hydrometric.csv"
    test -f "$f" || fail "missing $f"
    # 2 complete days and 6 hours, every 5 or every 15 minutes.
    n=$(wc -l <"$f")
    test "$n" -eq 649 || test "$n" -eq 217 || fail "$f has $n lines"
    printf "ID,Date,Water Level / Niveau d'eau (m),Grade,Symbol / Symbole,QA/QC,Discharge / D\351bit (cms),Grade,Symbol / Symbole,QA/QC\n" |
      cmp -s - <(head -n 1 "$f") || fail "$f: heading bytes"
  done <entries
  # The downloads overlap on a day and six hours: shared readings must agree.
  first=$(sed -n 1p entries)$id$(echo _daily_hydrometric.csv)
  second=$(sed -n 2p entries)$id$(echo _daily_hydrometric.csv)
  awk -F, 'NR == FNR { seen[$2] = $0
    next }
    FNR > 1 && ($2 in seen) { shared++
    if (seen[$2] != $0) bad++ }
    END { exit !(shared * 2 > FNR && bad == 0) }' "$first" "$second" || fail "$id: downloads disagree"
  d="$dir/d/basin/watershed/$(sed -n 1p entries)${id}_daily_hydrometric.csv"
  test "$(grep -c $'\r$' "$d")" -eq "$(wc -l <"$d")" || fail "$d: not CRLF throughout"
  tr -d '\r' <"$d" | cmp -s - "$first" || fail "$d: CRLF copy differs"
done <level_station_list.xyz
