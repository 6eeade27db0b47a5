#!/usr/bin/env bash
# Builds Quellix and runs its whole test suite (installs what is missing first):
# the format check, the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer,
# a short run of every fuzz target over its seed corpus (when clang's libFuzzer is there),
# the Windows executables cross-built with their end-to-end tests run under
# wine (when mingw-w64 and wine are there), and last the optimised build's
# suite, whose summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The format check: every tracked C++ file as .clang-format lays it out
# (fix with: clang-format -i $(git ls-files '*.cpp' '*.hpp')).
if [ -e .git ]; then
  git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
  echo "format: every tracked C++ file is clang-formatted"
fi
cmake --preset release >/dev/null
cmake --build --preset release

cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan

# ThreadSanitizer on the work shared among threads (the intake by station,
# the products by row blocks): only the tests that run it.
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan

# Seconds per fuzz target; a longer hunt: QUELLIX_FUZZ_SECONDS=600 bash scripts/test.sh
fuzz_seconds=${QUELLIX_FUZZ_SECONDS:-8}
fuzz_status=0
run_fuzz() {
  if ! { cmake --preset fuzz >/dev/null && cmake --build --preset fuzz; }; then
    echo "fuzz: the fuzz targets could not be built (clang++ with libFuzzer needed); not run"
    return 0
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  passed=0 failed=0
  for target in build/fuzz/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    # libFuzzer adds what it finds to the corpus folder: work on a copy.
    mkdir -p "$work/$name"
    cp fuzz/corpus/"$name"/* "$work/$name"/ 2>/dev/null || true
    if "$target" "$work/$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$PWD/build/fuzz/$name-" -print_final_stats=1 >"$work/$name.log" 2>&1; then
      echo "fuzz $name: $(grep -a -E '^#[0-9]+[[:space:]]' "$work/$name.log" | tail -1)"
      passed=$((passed + 1))
    else
      tail -n 40 "$work/$name.log"
      echo "fuzz $name: FAILED (the input is kept as build/fuzz/$name-crash-* or similar)"
      failed=$((failed + 1))
    fi
  done
  echo "fuzz targets: $passed ran clean, $failed crashed"
  [ "$failed" -eq 0 ]
}
run_fuzz || fuzz_status=1

if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  if command -v wine >/dev/null; then
    ctest --preset windows
    # What a Windows user does by habit: tb0plot.exe's /?, accents and an
    # unwritable chart, and the README's batch file under wine's cmd.
    bash tests/tools/tb0plot/tb0plot_wine.sh build/windows
    bash tests/forecast_day/forecast_day.sh bat build/release build/windows
  else
    echo "windows: built; its tests not run (wine is not installed)"
  fi
else
  echo "windows: not built (g++-mingw-w64-x86-64-posix is not installed)"
fi

ctest --preset release
exit "$fuzz_status"
