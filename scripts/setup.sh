#!/usr/bin/env bash
# Installs what Quellix needs on a Debian machine, when it is missing. Safe to
# run again: installed packages are left alone.
#   setup.sh        what building and testing need (scripts/test.sh)
#   setup.sh demo   what building and running the demo needs (scripts/demo.sh):
#                   a compiler and its build tools, for the preset demo
set -euo pipefail

# The preset demo: quellix, tb0plot and wscgen, with the standard library only.
demo_packages=(cmake ninja-build g++)
test_packages=(git libgtest-dev libgmock-dev libbenchmark-dev gfortran
  libfaketime  # the tests' clock, preloaded (LD_PRELOAD); the faketime program is not used
  clang-format  # the format check
  clang libclang-rt-14-dev  # clang and its libFuzzer runtime: the fuzz targets
  g++-mingw-w64-x86-64-posix googletest  # the Windows executables and their tests, from source
  wine wine64  # runs those tests
  libcurl4-openssl-dev  # wscfetch's HTTP client on Linux
  openssl libssl-dev  # the certificate and the HTTPS server of wscfetch's TLS tests
  help2man man-db  # the manual pages, made from each program's --help, and their check
  dpkg-dev lintian  # the .deb's dependencies (dpkg-shlibdeps) and its check
  chromium)  # renders the morning page in its browser test
case ${1:-} in
  demo) packages=("${demo_packages[@]}") ;;
  "") packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [demo]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
