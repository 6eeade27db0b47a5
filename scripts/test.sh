#!/usr/bin/env bash
# Builds Quellix and runs its whole test suite (installs what is missing first):
# the format check, the suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer,
# a short run of every fuzz target over its seed corpus (when clang's libFuzzer is there),
# the Windows executables cross-built with their end-to-end tests run under
# wine (when mingw-w64 and wine are there), and last the optimised build's
# suite, whose summary closes the output.
#
# Nothing waits for ever: every test has its time limit in CTest, each stage
# below has one, and the whole run ends within QUELLIX_TEST_MINUTES (80 by
# default, inside CI's 90), with a line naming the stage that ran out of time.
set -euo pipefail
cd "$(dirname "$0")/.."

run_minutes=${QUELLIX_TEST_MINUTES:-80}
deadline=$((SECONDS + run_minutes * 60))
# stage NAME MINUTES COMMAND...: COMMAND within MINUTES and within what is left
# of the run's time, its standard input empty (nothing of the tests waits for
# a key). Past the limit its whole process group is ended and so is the run.
stage() {
  local name=$1 minutes=$2 status=0
  shift 2
  local limit=$((minutes * 60)) left=$((deadline - SECONDS)) why="its limit of $minutes minutes"
  if [ "$left" -lt "$limit" ]; then
    limit=$left why="the run's limit of $run_minutes minutes"
  fi
  if [ "$limit" -le 0 ]; then
    echo "test.sh: TIME LIMIT: the run's $run_minutes minutes were over before stage '$name'" >&2
    exit 124
  fi
  timeout --kill-after=30 "$limit" "$@" </dev/null || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "test.sh: TIME LIMIT: stage '$name' was stopped after $limit seconds ($why)" >&2
    exit 124
  fi
  return "$status"
}

# The packages first, outside a stage: sudo may ask for a password on the
# terminal. Its time counts in the run's.
bash scripts/setup.sh

# The format check: every tracked C++ file as .clang-format lays it out
# (fix with: clang-format -i $(git ls-files '*.cpp' '*.hpp')).
if [ -e .git ]; then
  stage format 5 bash -c "set -o pipefail; git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror"
  echo "format: every tracked C++ file is clang-formatted"
fi
cmake --preset release >/dev/null
stage "release build" 30 cmake --build --preset release

cmake --preset asan >/dev/null
stage "asan build" 30 cmake --build --preset asan
stage "asan tests" 30 ctest --preset asan

# ThreadSanitizer on the work shared among threads (the intake by station,
# the products by row blocks): only the tests that run it.
cmake --preset tsan >/dev/null
stage "tsan build" 20 cmake --build --preset tsan
stage "tsan tests" 15 ctest --preset tsan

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
export fuzz_seconds
# In a shell of its own so that its time is limited too; -e off, as for a
# function called before ||.
stage fuzz 25 bash -c "set -uo pipefail; $(declare -f run_fuzz); run_fuzz" || fuzz_status=1

if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake --preset windows >/dev/null
  stage "windows build" 30 cmake --build --preset windows
  # The zip as a user gets it: the programs beside the day's scripts.
  stage "windows zip" 5 bash tests/packaging/zip_test.sh build/windows
  if command -v wine >/dev/null; then
    stage "windows tests under wine" 40 ctest --preset windows
    # What a Windows user does by habit: tb0plot.exe's /?, accents and an
    # unwritable chart, and the shipped batch file under wine's cmd.
    stage "tb0plot under wine" 10 bash tests/tools/tb0plot/tb0plot_wine.sh build/windows
    stage "wscgen under wine" 5 bash tests/tools/wscgen/wscgen_wine.sh build/windows
    stage "forecast day under wine's cmd" 15 \
      bash tests/forecast_day/forecast_day.sh bat build/release build/windows
  else
    echo "windows: built; its tests not run (wine is not installed)"
  fi
else
  echo "windows: not built (g++-mingw-w64-x86-64-posix is not installed)"
fi

stage "release tests" 20 ctest --preset release
exit "$fuzz_status"
