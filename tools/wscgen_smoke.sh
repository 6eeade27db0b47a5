#!/usr/bin/env bash
# wscgen's smoke test: two stations, two downloads of two days each.
# usage: wscgen_smoke.sh PATH/TO/wscgen
set -eu
gen=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "wscgen_smoke: $*" >&2
  exit 1
}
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
