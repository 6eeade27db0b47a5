#!/usr/bin/env bash
# Builds Quellix and runs it on the bundled demo watershed (the Grand River,
# Ontario, for the year 2023), then shows what it made.
#
# The provider's CSV files are not kept in the repository: wscgen writes them,
# deterministically, for the download entries of the demo's configuration.
#
# It installs only what the demo needs (setup.sh demo: a compiler, CMake and
# Ninja) and builds the three programs it runs with the preset demo, without
# the tests and wscfetch, in build/demo-programs/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh demo
cmake --preset demo >/dev/null
cmake --build --preset demo
bin="$root/build/demo-programs"

demo="$root/build/demo"
work="$demo/basin/grand"
rm -rf "$demo"
mkdir -p "$work"
cp -R examples/grand/. "$work/"
rm -f "$work/level/.keep" "$work/debug/.keep"
"$bin/tools/wscgen" --for-watershed "$work" --seed 2023 --quiet >/dev/null

cd "$work"
status=0
"$bin/quellix" --report "$demo/morning.html" 2023_level.cfg > run.log || status=$?
echo "quellix 2023_level.cfg: exit status $status; console in $work/run.log"
sed -n '/Loop through stations/,/# stations/p;/Closed /p;/NOTE:/p;$p' run.log
[ "$status" -eq 0 ] || exit "$status"

echo
echo "Products:"
for f in level/*.tb0; do echo "  $work/$f"; done
echo
# The level products' headers say "cms", the unit the model expects, while they
# hold water levels in metres: the chart shows the unit they hold.
"$bin/tools/tb0plot" level/20230101_lvl.tb0 -o "$demo/grand_2023.svg" --units m \
  --coverage
echo
echo "Chart: $demo/grand_2023.svg"
echo "Morning page (open it in a browser): $demo/morning.html"
