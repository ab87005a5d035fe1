#!/usr/bin/env bash
# Builds the program and every test, then runs them all. Any compiler warning
# fails the build.
#
# The Windows build is cross-compiled and tested under Wine when the tools are
# here (apt-get install g++-mingw-w64-x86-64-posix wine64 icoutils); with
# QUORVANE_REQUIRE_WINDOWS=1 their absence is an error instead of a skip.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default
cmake --build --preset default
ctest --preset default

missing=()
for tool in x86_64-w64-mingw32-g++-posix wine wineserver wrestool icotool; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${QUORVANE_REQUIRE_WINDOWS:-0}" = 1 ]; then
    echo "The Windows build needs: ${missing[*]}" >&2
    exit 1
  fi
  echo "Skipping the Windows build: its tools are not installed." >&2
  exit 0
fi
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
(cd build-windows && cpack)
