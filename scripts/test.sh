#!/usr/bin/env bash
# Builds the program and every test, then runs them all; any compiler warning,
# lint finding or test failure fails the run. The stages:
#
#   release     the release build and its suite
#   package     its Debian package, unpacked and checked (layout, a piped and a
#               terminal run, the manual page, lintian)
#   lint        clang-format, clang-tidy and the CI workflow's schema
#   asan        the whole suite again under AddressSanitizer and UBSan
#   fuzz        each libFuzzer target for a minute (QUORVANE_FUZZ_SECONDS to change)
#   gcc11       the release program and its suite built by GCC 11, whose C++
#               library is linked in, as on Ubuntu 22.04 or RHEL 9
#   clang       the same with Debian's own clang
#   libcxx      the same with Clang 16 and libc++, the C++ library of macOS,
#               FreeBSD and Android
#   windows     the Windows exe, tested under Wine (piped, and typed at in a
#               terminal), its installer (installed and removed under Wine),
#               and its zip, all built a second time to the same bytes
#   web         the web page built with Emscripten: the transcripts in Node,
#               the page typed at in headless Chromium, and its zip built a
#               second time to the same bytes
#
# Each stage writes its output to build-logs/<stage>.log and prints one line,
# with its result and time when it ends; a failed stage also prints the end of
# its log. The run ends with a summary.
# Stage names as arguments run only those stages: scripts/test.sh release lint
#
# The Debian packages the stages need are listed in scripts/packages.sh. Run as
# root on Debian, this script installs the missing ones first, so that a fresh
# machine runs every stage. Otherwise it names them, and a stage whose tools
# are missing is skipped, with the reason; QUORVANE_REQUIRE_ALL=1 (as in CI)
# makes that a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHONDONTWRITEBYTECODE=1  # the tests' imports write nothing into the source tree

missing=$(bash scripts/packages.sh missing)
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: $missing"
    bash scripts/packages.sh install
  else
    echo "Not installed (scripts/packages.sh install, as root, adds them): $missing"
  fi
fi

stages=(release package lint asan fuzz gcc11 clang libcxx windows web)
selected=("$@")
for name in "${selected[@]}"; do
  [[ " ${stages[*]} " == *" $name "* ]] || { echo "no stage named $name; the stages: ${stages[*]}" >&2; exit 2; }
done

logs=build-logs
mkdir -p "$logs"
summary=()
passed=0
failed=0

# The commands or files that a stage needs, none missing; else the reason.
missing_tools() {
  local need absent=()
  for need in "$@"; do
    [ -e "$need" ] || command -v "$need" >/dev/null || absent+=("$need")
  done
  [ ${#absent[@]} -eq 0 ] || echo "missing ${absent[*]}"
}

# stage NAME NEEDS... -- COMMAND...: runs the command with errexit on, its
# output in the stage's log.
stage() {
  local name=$1 needs=() reason status start
  shift
  if [ ${#selected[@]} -gt 0 ] && [[ " ${selected[*]} " != *" $name "* ]]; then
    return
  fi
  while [ "$1" != -- ]; do
    needs+=("$1")
    shift
  done
  shift
  reason=$(missing_tools "${needs[@]}")
  if [ -n "$reason" ]; then
    if [ "${QUORVANE_REQUIRE_ALL:-0}" = 1 ]; then
      summary+=("failed   $name ($reason)")
      failed=$((failed + 1))
    else
      summary+=("skipped  $name ($reason)")
    fi
    echo "$name: skipped, $reason"
    return
  fi
  printf '%s: running (log: %s)... ' "$name" "$logs/$name.log"
  start=$SECONDS
  set +e
  (set -e; "$@") >"$logs/$name.log" 2>&1
  status=$?
  set -e
  if [ $status -eq 0 ]; then
    echo "passed ($((SECONDS - start)) s)"
    summary+=("passed   $name ($((SECONDS - start)) s)")
    passed=$((passed + 1))
  else
    echo "failed ($((SECONDS - start)) s)"
    summary+=("failed   $name ($((SECONDS - start)) s, see $logs/$name.log)")
    failed=$((failed + 1))
    echo "---- $name failed; the end of its log:"
    tail -n 150 "$logs/$name.log"
    echo "----"
  fi
}

run_preset() {
  cmake --preset "$1" "${@:2}"
  cmake --build --preset "$1"
  ctest --preset "$1"
}

debian_package() {
  (cd build && cpack -G DEB)
  python3 tests/debian_package.py build/quorvane_*.deb build
}

configure_fuzz() {
  cmake --preset fuzz -DQUORVANE_FUZZ_SECONDS="${QUORVANE_FUZZ_SECONDS:-60}"
}

# clang-tidy reads the fuzz targets' compile commands from their configured
# build. The CI workflow is checked against the workflow schema by the npm
# package installed from package-lock.json.
lint() {
  configure_fuzz
  bash scripts/lint.sh
  mkdir -p build-npm
  cp package.json package-lock.json build-npm/
  npm ci --prefix build-npm --no-audit --no-fund --silent
  build-npm/node_modules/.bin/action-validator .github/workflows/ci.yml
}

fuzz() {
  configure_fuzz
  cmake --build --preset fuzz
  ctest --preset fuzz
}

# The GoogleTest sources of Debian's googletest package, for builds whose
# compiler or C++ library differs from the installed library's.
googletest_from_source=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
                        -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=/usr/src/googletest)

# toolchain_stage BUILD_DIR CMAKE_ARGS...: the release program and its suite,
# configured as a user configures it with another compiler. The run command's
# test builds with the default compiler, so the release stage runs it.
toolchain_stage() {
  cmake --preset default -B "$1" "${@:2}"
  cmake --build "$1" -j 2
  ctest --test-dir "$1" --output-on-failure -j 2 -E '^run_command$'
}

# rebuilt_alike FIRST_DIR BUILD FILE...: runs BUILD (a command given a new
# folder) and compares each FILE of the two builds (a pattern, relative to the
# build folder) byte for byte.
rebuilt_alike() {
  local first=$1 build=$2 second name status=0
  shift 2
  second=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-again.XXXXXX")
  "$build" "$second" >/dev/null
  # shellcheck disable=SC2048,SC2086  # the patterns are expanded in the first build
  for name in $(cd "$first" && echo $*); do
    if cmp "$first/$name" "$second/$name"; then
      echo "same: $name $(sha256sum <"$first/$name" | cut -d ' ' -f 1)"
    else
      status=1
    fi
  done
  rm -rf "$second"
  return $status
}

# The Windows release, built by its command with the tests on, then tested,
# then built again elsewhere to the same bytes.
windows() {
  scripts/windows.sh build-windows -DBUILD_TESTING=ON -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=/usr/src/googletest
  ctest --preset windows
  rebuilt_alike build-windows scripts/windows.sh release/quorvane.exe 'quorvane-*-win64.*'
}

# web_site DIR [CMAKE_ARGUMENT...]: the site and its zip, as a user builds them
# (with Debian's fast_float headers where they are installed).
web_site() {
  # shellcheck disable=SC2046  # one argument, or none
  cmake --preset web -B "$1" $(bash scripts/debian_fast_float.sh "$1") "${@:2}"
  cmake --build "$1" -j 2
  cmake --build "$1" --target web_zip
}

web_site_untested() {
  web_site "$1" -DBUILD_TESTING=OFF
}

web() {
  web_site build-web
  ctest --preset web
  rebuilt_alike build-web web_site_untested 'quorvane-*-web.zip*'
}

fuzzer_runtime=$(clang++ -print-runtime-dir 2>/dev/null || true)/libclang_rt.fuzzer-x86_64.a

stage release cmake g++ -- run_preset default
stage package dpkg-deb lintian man build/CMakeCache.txt -- debian_package
stage lint clang-format run-clang-tidy clang++ npm build/compile_commands.json -- lint
stage asan cmake g++ -- run_preset asan
stage fuzz clang++ "$fuzzer_runtime" -- fuzz
stage gcc11 g++-11 /usr/src/googletest -- toolchain_stage build-gcc11 -DCMAKE_CXX_COMPILER=g++-11 \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "${googletest_from_source[@]}"
stage clang clang++ -- toolchain_stage build-clang -DCMAKE_CXX_COMPILER=clang++
stage libcxx clang++-16 /usr/lib/llvm-16/lib/libc++.a /usr/src/googletest -- toolchain_stage build-libcxx \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "${googletest_from_source[@]}"
stage windows x86_64-w64-mingw32-g++-posix wine wineserver wrestool icotool wixl \
  /usr/include/fast_float /usr/src/googletest -- windows
stage web em++ node npm /usr/bin/chromium -- web

echo
echo "Summary:"
printf '  %s\n' "${summary[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
