#!/usr/bin/env bash
# Builds quorvane when needed and starts it. Needs only CMake and a C++17
# compiler: the build is the program alone, with no tests, in build-run/ (or
# the folder QUORVANE_RUN_BUILD names). On a UTF-8 terminal the program runs
# under luit (see packaging/quorvane.sh); run as root, this script installs
# luit first when it is missing. The exit status is the program's.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUORVANE_RUN_BUILD:-build-run}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target quorvane >/dev/null

have_luit() { command -v luit >/dev/null && [ -d /usr/share/fonts/X11/encodings ]; }
if [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = UTF-8 ] && ! have_luit &&
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  bash scripts/packages.sh luit || true
fi
QUORVANE_PROGRAM=$build/quorvane exec packaging/quorvane.sh
