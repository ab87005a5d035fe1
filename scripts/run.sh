#!/usr/bin/env bash
# Builds quorvane when needed and starts it. Needs CMake, a C++17 compiler and
# the fast_float headers: the build is the program alone, with no tests, in
# build-run/ (or the folder QUORVANE_RUN_BUILD names). On a UTF-8 terminal the
# program runs under luit (see packaging/quorvane.sh.in). Run as root on Debian,
# this script first installs what it lacks of CMake, make, a C++ compiler,
# fast_float and (on a UTF-8 terminal) luit, so that it works on a fresh,
# minimal system. The exit status is the program's.
#
# What it does before the program starts goes to standard error: the first
# build's progress, and any later rebuild's.
set -euo pipefail
cd "$(dirname "$0")/.."

# On Debian, as root, what the build and luit need comes first.
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  bash scripts/packages.sh run || true
fi

build=${QUORVANE_RUN_BUILD:-build-run}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "First start: building quorvane in $build/ (about 10 seconds)..." >&2
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
# Progress lines and errors only; nothing when the program is up to date.
cmake --build "$build" --target quorvane 2>&1 |
  { grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking)|error|warning' >&2 || true; }
QUORVANE_PROGRAM=$build/quorvane exec "$build/launcher/quorvane"
