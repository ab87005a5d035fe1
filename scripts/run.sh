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

utf8_terminal() {
  [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]
}

have_luit() {
  command -v luit >/dev/null && [ -d /usr/share/fonts/X11/encodings ]
}

# Installs luit's packages; refreshes the package lists and tries again when
# the first try fails, and shows what went wrong when the second fails too.
install_luit() {
  local packages=(x11-utils xfonts-encodings)
  echo "Installing luit (${packages[*]}) to show the GBK texts..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "${packages[@]}" >/dev/null 2>&1 && return
  local log
  if ! log=$(apt-get update -qq 2>&1 && apt-get install -y -qq "${packages[@]}" 2>&1); then
    echo "$log" >&2
  fi
}

if utf8_terminal && ! have_luit && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  install_luit
fi
QUORVANE_PROGRAM=$build/quorvane exec packaging/quorvane.sh
