#!/usr/bin/env bash
# The Windows zip as a user gets it: built by cpack from the Windows build
# WIN_BUILD into a folder of its own, it holds in one folder the three
# programs, the README with the documents it links to (every link leading to
# a file of the zip), the licence and the forecaster's day scripts as the
# repository has them (the batch file with CRLF line ends).
#   zip_test.sh WIN_BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the zip"; }
zips=("$work"/out/quellix-*-win64.zip)
[ -f "${zips[0]}" ] || fail "cpack made no quellix-*-win64.zip"
zip=${zips[0]}
top=$(basename "$zip" .zip)
unzip -Z1 "$zip" >"$work/contents"
for f in quellix.exe wscfetch.exe tb0plot.exe README.md LICENSE forecast-day.bat forecast-day.sh; do
  grep -qxF "$top/$f" "$work/contents" || fail "$top/$f is not in $(basename "$zip"): $(cat "$work/contents")"
done
unzip -q "$zip" -d "$work/root"
for script in forecast-day.bat forecast-day.sh; do
  cmp -s "$source/examples/forecast-day/$script" "$work/root/$top/$script" ||
    fail "$script in the zip is not examples/forecast-day/$script"
done
! grep -qv $'\r$' "$work/root/$top/forecast-day.bat" || fail "forecast-day.bat in the zip has lines without CRLF"
for f in README.md docs/developing.md docs/ARCHITECTURE.md $(cd "$source" && ls docs/guide/*.md); do
  cmp -s "$source/$f" "$work/root/$top/$f" || fail "$f in the zip is not the repository's $f"
done
bash "$source/tests/docs/doc_links.sh" "$work/root/$top" >/dev/null || fail "links of the zip's documents lead nowhere"
echo "zip_test: $(basename "$zip"): programs, README and documents, licence and the day's scripts"
