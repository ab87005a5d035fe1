#!/usr/bin/env bash
# Builds the program and every test, then runs them all; any compiler warning,
# lint finding or test failure fails the run.
#
#   1. the release build and its suite, then its Debian package, unpacked and
#      checked (layout, a piped and a terminal run, the manual page, lintian)
#   2. clang-format and clang-tidy
#   3. the whole suite again under AddressSanitizer and UBSan
#   4. each libFuzzer target for a minute (QUORVANE_FUZZ_SECONDS to change)
#   5. the Windows exe, tested under Wine (piped, and typed at in a terminal),
#      and its zip, built a second time in another folder to the same bytes
#
# The Debian packages the steps need are listed in scripts/packages.sh. Run as
# root on Debian, this script installs the missing ones first, so that a fresh
# machine runs every step. Otherwise it names them, and the package check,
# steps 4 and 5 and the run command's luit test are skipped, with a note, when
# what they need is missing; QUORVANE_REQUIRE_ALL=1 (as in CI) makes that an
# error.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=$(bash scripts/packages.sh missing)
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: $missing"
    bash scripts/packages.sh install
  else
    echo "Not installed (scripts/packages.sh install, as root, adds them): $missing" >&2
  fi
fi

have() {
  local missing=()
  for need in "$@"; do
    [ -e "$need" ] || command -v "$need" >/dev/null || missing+=("$need")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "${QUORVANE_REQUIRE_ALL:-0}" = 1 ]; then
    echo "Missing: ${missing[*]}" >&2
    exit 1
  fi
  echo "Skipping a step, missing: ${missing[*]}" >&2
  return 1
}

run_preset() {
  cmake --preset "$1" "${@:2}"
  cmake --build --preset "$1"
  ctest --preset "$1"
}

run_preset default
if have dpkg-deb lintian man; then
  (cd build && cpack -G DEB)
  python3 tests/debian_package.py build/quorvane_*.deb
fi
if have clang++-14 /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a; then
  cmake --preset fuzz -DQUORVANE_FUZZ_SECONDS="${QUORVANE_FUZZ_SECONDS:-60}"
fi
bash scripts/lint.sh
run_preset asan
if [ -f build-fuzz/CMakeCache.txt ]; then
  cmake --build --preset fuzz
  ctest --preset fuzz
fi
if have x86_64-w64-mingw32-g++-posix wine wineserver wrestool icotool; then
  run_preset windows
  cmake --build --preset windows --target windows_zip
  sh tests/reproducible_release.sh build-windows
fi
