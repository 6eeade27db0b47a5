#!/usr/bin/env bash
# Builds Quellix and runs its whole test suite (installs what is missing first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release
