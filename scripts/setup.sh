#!/usr/bin/env bash
# Installs what building and testing Quellix needs, on a Debian machine, when it
# is missing. Safe to run again: installed packages are left alone.
set -euo pipefail

packages=(cmake ninja-build g++ git libgtest-dev libgmock-dev libbenchmark-dev gfortran faketime
  clang-format  # the format check
  clang libclang-rt-14-dev  # clang and its libFuzzer runtime: the fuzz targets
  g++-mingw-w64-x86-64-posix googletest  # the Windows executables and their tests, from source
  wine wine64  # runs those tests
  libcurl4-openssl-dev  # wscfetch's HTTP client on Linux
  openssl libssl-dev  # the certificate and the HTTPS server of wscfetch's TLS tests
  help2man man-db  # the manual pages, made from each program's --help, and their check
  dpkg-dev lintian  # the .deb's dependencies (dpkg-shlibdeps) and its check
  chromium)  # renders the morning page in its browser test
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
