#!/usr/bin/env bash
# Builds quorvane when needed and starts it. Needs only CMake and a C++17
# compiler: the build is the program alone, with no tests, in build-run/.
# On a UTF-8 terminal the program runs under luit (see packaging/quorvane.sh);
# run as root, this script installs luit first when it is missing. The exit
# status is the program's.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-run
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target quorvane >/dev/null

QUORVANE_PROGRAM=$build/quorvane QUORVANE_INSTALL_LUIT=1 exec packaging/quorvane.sh
