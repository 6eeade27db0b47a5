#!/usr/bin/env bash
# The Debian package as a user gets it: built by cpack from BUILD_DIR into a
# folder of its own, it holds the three programs and their manual pages
# (gzipped, each one that man reads without a warning), the copyright and
# the changelog, the README with the documents it links to as the repository
# has them (every link leading to a file of the package), the forecaster's day
# scripts as the repository has them (the cron script executable), and
# lintian finds no error in it.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/out/quellix_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no quellix_*.deb"
deb=${debs[0]}
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"

for f in /usr/bin/quellix /usr/bin/wscfetch /usr/bin/tb0plot \
    /usr/share/man/man1/quellix.1.gz /usr/share/man/man1/wscfetch.1.gz \
    /usr/share/man/man1/tb0plot.1.gz /usr/share/doc/quellix/copyright \
    /usr/share/doc/quellix/changelog.gz /usr/share/doc/quellix/README.md \
    /usr/share/quellix/forecast-day.sh /usr/share/quellix/forecast-day.bat; do
  grep -qxF "$f" "$work/contents" || fail "$f is not in $(basename "$deb")"
done

dpkg-deb --extract "$deb" "$work/root"
for script in forecast-day.sh forecast-day.bat; do
  cmp -s "$source/examples/forecast-day/$script" "$work/root/usr/share/quellix/$script" ||
    fail "/usr/share/quellix/$script is not examples/forecast-day/$script"
done
[ -x "$work/root/usr/share/quellix/forecast-day.sh" ] || fail "/usr/share/quellix/forecast-day.sh is not executable"
doc=$work/root/usr/share/doc/quellix
for f in README.md docs/developing.md docs/ARCHITECTURE.md $(cd "$source" && ls docs/guide/*.md); do
  cmp -s "$source/$f" "$doc/$f" || fail "/usr/share/doc/quellix/$f is not the repository's $f"
done
bash "$source/tests/docs/doc_links.sh" "$doc" >/dev/null || fail "links of /usr/share/doc/quellix lead nowhere"

# Each page as man shows it: the sections a reader looks for, no roff warning.
for program in quellix wscfetch tb0plot; do
  page=$work/root/usr/share/man/man1/$program.1.gz
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man warns about $program(1)"; }
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "$program(1) has no $section section"
  done
done

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian finds errors in $(basename "$deb")"; }
cat "$work/lintian.log"
echo "deb_test: $(basename "$deb"): programs, manual pages, copyright, changelog, documents and the day's scripts; no lintian error"
