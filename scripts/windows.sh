#!/usr/bin/env bash
# Builds the Windows release on Debian, and nothing else: quorvane.exe, the
# zip and the installer, each with its .sha256, in build-windows/ (or the
# folder given first). Further arguments go to CMake's configure step; the
# test command passes -DBUILD_TESTING=ON and more, to test what it builds.
#
# Run as root on Debian, it first installs what it lacks of mingw-w64, wixl and
# the fast_float headers (scripts/packages.sh windows).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
shift || true

if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  bash scripts/packages.sh windows
fi

read -ra fast_float <<<"$(bash scripts/debian_fast_float.sh "$build")"
cmake --preset windows -B "$build" "${fast_float[@]}" "$@"
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --build "$build" --target windows_zip windows_msi
