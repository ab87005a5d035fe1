#!/usr/bin/env bash
# Builds the program and every test, then runs them all; any compiler warning,
# lint finding or test failure fails the run. The stages, their packages, what
# shows each can run and its command are the table scripts/stages.txt; what
# each stage does is in CONTRIBUTING.md (Tests).
#
# Each stage writes its output to build-logs/<stage>.log and prints one line,
# with its result and time when it ends; a failed stage also prints the end of
# its log. The run ends with a summary, the lines of the tests that passed
# only on a second try ("flaky"), then the lines of the failed stages' logs
# that say what failed.
# Stage names as arguments run only those stages: scripts/test.sh release lint
#
# Run as root on Debian, this script first installs the missing packages of
# the stages it runs, so that a fresh machine runs every stage. Otherwise it
# names them, and a stage whose tools are missing is skipped, with the reason;
# QUORVANE_REQUIRE_ALL=1 (as in CI) makes that a failure. The fresh stage (the
# README's two commands in fresh Debian 12 and 13 roots, scripts/fresh_root.sh)
# is skipped inside such a root (one that names itself in /etc/debian_chroot)
# and where this is not run as root; where namespaces cannot be made (a
# container without CAP_SYS_ADMIN) it is lacking, a failure with
# QUORVANE_REQUIRE_ALL=1.
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHONDONTWRITEBYTECODE=1  # the tests' imports write nothing into the source tree
# Builds and test runs use every core of this machine, unless told otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The table of stages: "STAGE|PACKAGES|NEEDS|COMMAND" a line.
mapfile -t table < <(bash scripts/packages.sh table)
stages=("${table[@]%%|*}")
selected=("$@")
for name in "${selected[@]}"; do
  [[ " ${stages[*]} " == *" $name "* ]] || { echo "no stage named $name; the stages: ${stages[*]}" >&2; exit 2; }
done

# Inside a fresh root, or a container that stands for one, the fresh stage
# neither runs nor needs its packages.
inside_a_root=""
[ ! -f /etc/debian_chroot ] || inside_a_root="inside the root $(cat /etc/debian_chroot)"
if [ -n "$inside_a_root" ] && [ ${#selected[@]} -eq 0 ]; then
  read -ra wanted_stages <<<"${stages[*]/fresh/}"
else
  wanted_stages=("${selected[@]:-${stages[@]}}")
fi

missing=$(bash scripts/packages.sh missing "${wanted_stages[@]}")
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "Installing what the stages need: $missing"
    bash scripts/packages.sh install "${wanted_stages[@]}"
  else
    echo "Not installed (scripts/packages.sh install, as root, adds them): $missing"
  fi
fi

logs="build-logs"
mkdir -p "$logs"
summary=()
failed_logs=()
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

# stage NAME [--note TEXT] [--skip-because REASON] [--lacking REASON] NEEDS...
#       -- COMMAND...:
# runs the command with errexit on, its output in the stage's log. A note goes
# with the stage's results. A reason to skip (when not empty) skips the stage
# whatever it needs, and is no failure; what the machine lacks (a reason, or
# a missing need) skips it too, but is a failure with QUORVANE_REQUIRE_ALL=1.
stage() {
  local name=$1 note="" skip_reason="" lacking="" needs=() reason status start
  shift
  if [ ${#selected[@]} -gt 0 ] && [[ " ${selected[*]} " != *" $name "* ]]; then
    return
  fi
  [ "$1" != --note ] || { note="$2, "; shift 2; }
  [ "$1" != --skip-because ] || { skip_reason=$2; shift 2; }
  [ "$1" != --lacking ] || { lacking=$2; shift 2; }
  while [ "$1" != -- ]; do
    needs+=("$1")
    shift
  done
  shift
  if [ -n "$skip_reason" ]; then
    summary+=("skipped  $name ($skip_reason)")
    echo "$name: skipped, $skip_reason"
    return
  fi
  reason=${lacking:-$(missing_tools "${needs[@]}")}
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
  # A test that passed only on a second try says so in this file.
  export QUORVANE_FLAKY_LOG="$PWD/$logs/$name.flaky"
  rm -f "$QUORVANE_FLAKY_LOG"
  set +e
  (set -e; "$@") >"$logs/$name.log" 2>&1
  status=$?
  set -e
  flaky_lines "$name"
  if [ $status -eq 0 ]; then
    echo "passed ($note$((SECONDS - start)) s)"
    summary+=("passed   $name ($note$((SECONDS - start)) s)")
    passed=$((passed + 1))
  else
    echo "failed ($note$((SECONDS - start)) s)"
    summary+=("failed   $name ($note$((SECONDS - start)) s, see $logs/$name.log)")
    failed_logs+=("$logs/$name.log")
    failed=$((failed + 1))
    echo "---- $name failed; the end of its log:"
    tail -n 150 "$logs/$name.log"
    echo "----"
  fi
}

# Each line of a stage's flaky file, in the summary under the passed and
# failed stages' lines, as a test's report lists its flaky tests apart.
flaky=()
flaky_lines() {
  local line
  [ -f "$logs/$1.flaky" ] || return 0
  while IFS= read -r line; do
    flaky+=("flaky    $1: $line")
  done <"$logs/$1.flaky"
}

# What failed, from the logs of the stages that failed, after the summary: a
# CI page that shows only the end of the run still shows which case, test or
# check it was. A failure inside a fresh root comes out the same way, as the
# fresh stage's log holds the end of the root's failed stage's log. At most 40
# lines, each cut at 600 characters (a transcript's holds both outputs).
report_failures() {
  [ ${#failed_logs[@]} -gt 0 ] || return 0
  echo "What failed:"
  grep -a -h -E '^ *FAIL |^  (expected|actual): |\[  FAILED  \]|\((Failed|Timeout)\)$|Error|error:|^failed on:' "${failed_logs[@]}" |
    cut -c 1-600 | awk '!seen[$0]++ && ++shown <= 40' || true
}

# The release program and its suite built by the oldest GCC the release has
# (11 in Debian 12, 12 in Debian 13), whose C++ library is linked in, as on
# Ubuntu 22.04 or RHEL 9; by Clang; and by Clang with libc++, the C++ library
# of macOS, FreeBSD and Android.
old_gcc_suite() {
  toolchain_stage build-old-gcc -DCMAKE_CXX_COMPILER="$old_gcc" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    "${googletest_from_source[@]}"
}
clang_suite() {
  toolchain_stage build-clang -DCMAKE_CXX_COMPILER=clang++-19
}
libcxx_suite() {
  toolchain_stage build-libcxx -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "${googletest_from_source[@]}"
}

run_preset() {
  cmake --preset "$1" "${@:2}"
  cmake --build --preset "$1"
  ctest --preset "$1"
}


configure_fuzz() {
  cmake --preset fuzz -DCMAKE_CXX_COMPILER=clang++-19 -DQUORVANE_FUZZ_SECONDS="${QUORVANE_FUZZ_SECONDS:-60}"
}

# clang-tidy reads the compile commands of the release build and of the fuzz
# targets from their configured builds. The CI workflow is checked against the
# workflow schema by the npm package installed from package-lock.json.
lint() {
  cmake --preset default
  configure_fuzz
  bash scripts/lint.sh
  mkdir -p build-npm
  cp package.json package-lock.json build-npm/
  npm ci --prefix build-npm --no-audit --no-fund --silent
  # The validator's schema predates the attestations permission, which the
  # release workflow needs; the rest of that file is checked.
  sed '/^ *attestations: write$/d' .github/workflows/release.yml >build-npm/release.yml
  build-npm/node_modules/.bin/action-validator .github/workflows/ci.yml
  build-npm/node_modules/.bin/action-validator build-npm/release.yml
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
  cmake --build "$1"
  ctest --test-dir "$1" --output-on-failure -E '^run_command$'
}

# rebuilt_alike FIRST_DIR BUILD FILE...: runs BUILD (a command and its first
# arguments, in one word, given a new folder last) in a copy of the sources
# without git's history, as a source tarball holds them, and compares each
# FILE of the two builds (a pattern, relative to the build folder) byte for
# byte. A subshell, whose exit removes the copy and the second build.
rebuilt_alike() (
  local first=$1 build=$2 second="" source="" name status=0 build_command
  shift 2
  # The two trees go however this ends: compared, a failed build, a signal.
  trap 'rm -rf "$second" "$source"' EXIT
  trap 'exit 1' HUP INT TERM
  second=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-again.XXXXXX")
  source=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-source.XXXXXX")
  tar -c --exclude=./.git --exclude='./build*' . | tar -x -C "$source"
  read -ra build_command <<<"$build"
  # Its output goes to the stage's log; in the background, so that errexit
  # holds inside it (an "if" would lift it), and a failed build stops here.
  (cd "$source" && "${build_command[@]}" "$second") &
  if ! wait $!; then
    echo "the second build failed: ${build_command[*]} $second, in a copy of the sources at $source"
    exit 1
  fi
  # shellcheck disable=SC2048,SC2086  # the patterns are expanded in the first build
  for name in $(cd "$first" && echo $*); do
    if cmp "$first/$name" "$second/$name"; then
      echo "same: $name $(sha256sum <"$first/$name" | cut -d ' ' -f 1)"
    else
      status=1
    fi
  done
  exit $status
)

# The Debian package of the release build (built here when this stage runs
# alone), checked unpacked, then built again elsewhere to the same bytes, as a
# user builds it.
debian_package() {
  cmake --preset default
  cmake --build --preset default
  (cd build && cpack -G DEB)
  python3 tests/debian_package.py build/quorvane_*.deb build
  rebuilt_alike build debian_package_alone 'quorvane_*.deb'
}

# debian_package_alone [ARCH] BUILD_DIR: the package for this machine, or
# for another Debian architecture, as a user builds it.
debian_package_alone() {
  local build=${*: -1} cross=()
  [ $# = 1 ] || read -ra cross <<<"$(cross_arguments "$1" "$build")"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${cross[@]}"
  cmake --build "$build"
  (cd "$build" && cpack -G DEB)
}

# cross_arguments ARCH BUILD_DIR: CMake's arguments for a build for another
# Debian architecture, with the build machine's fast_float headers.
cross_arguments() {
  echo --toolchain cmake/debian-cross.cmake -DQUORVANE_DEBIAN_ARCH="$1" "$(bash scripts/debian_fast_float.sh "$2")"
}

# cross_architecture ARCH PACKAGE: the release build for another Debian
# architecture and its suite under QEMU, built with the GoogleTest sources, as
# the installed library is for this machine; then, when PACKAGE is "package",
# its Debian package, checked and built again.
cross_architecture() {
  local build=build-$1
  # shellcheck disable=SC2046  # several arguments
  cmake --preset default -B "$build" $(cross_arguments "$1" "$build") \
    -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=/usr/src/googletest
  cmake --build "$build"
  ctest --test-dir "$build" --output-on-failure
  [ "$2" = package ] || return 0
  (cd "$build" && cpack -G DEB)
  python3 tests/debian_package.py "$build/quorvane_"*"_$1.deb" "$build" --emulator "$(cat "$build/emulator.txt")"
  rebuilt_alike "$build" "debian_package_alone $1" "quorvane_*_$1.deb"
}

# Every architecture, one after another, each build and suite using every
# core; a failure is reported at the end, once every architecture has run,
# after a line for each that says how its programs ran (QUORVANE_FORCE_QEMU=1
# runs i386's under QEMU where the processor could run them).
cross() {
  local arch package result ran_by results=() failed_on=()
  while read -r arch _ _ package; do
    echo "== $arch"
    # In the background, so that errexit holds inside (a "||" would lift it).
    result=passed
    cross_architecture "$arch" "$package" &
    wait $! || { result=failed; failed_on+=("$arch"); }
    ran_by=$(cut -d ' ' -f 1 "build-$arch/emulator.txt" 2>/dev/null) || ran_by="nothing: not configured"
    [[ $ran_by == qemu-* ]] || [[ $ran_by == nothing* ]] || ran_by="the processor (its loader $ran_by)"
    results+=("$arch: $result, run by $ran_by")
  done < <(grep -v '^#' cmake/debian-architectures.txt)
  printf '%s\n' "${results[@]}"
  [ ${#failed_on[@]} -eq 0 ] || { echo "failed on: ${failed_on[*]}"; return 1; }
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
  cmake --build "$1"
  cmake --build "$1" --target web_zip
}

web_site_untested() {
  web_site "$1" -DBUILD_TESTING=OFF
}

# The log ends with the page's checks by engine, also when one failed.
web() {
  local status=0
  web_site build-web
  rm -rf build-web/web-checks
  ctest --preset web || status=1
  # In the background, so that errexit holds inside (a "||" would lift it).
  rebuilt_alike build-web web_site_untested 'quorvane-*-web.zip*' &
  wait $! || status=1
  node tests/web_page.js --table build-web/web-checks
  return $status
}

# The README's two commands in a fresh root of each release: the run command
# must print the deposit's total, then the test command must pass, every
# stage required. Fuzzing there is short: it proves the toolchain, while the
# fuzz stage out here searches. The two roots run at once: much of a root's
# time is downloads, installs and browsers that wait, which the other root's
# builds fill. Each root's output goes to build-logs/fresh-RELEASE.log as it
# runs, and into this stage's log, one root after the other, at the end.
fresh_roots() {
  local release releases=(bookworm trixie) runs=() status=0 index name
  # A job in the background ignores SIGINT: whatever ends this stage ends
  # the roots, with the SIGTERM that fresh_root.sh ends its root on.
  trap 'kill -TERM "${runs[@]}" 2>/dev/null; wait; exit 1' INT TERM
  for release in "${releases[@]}"; do
    bash scripts/fresh_root.sh "$release" bash -c '
      set -o pipefail
      mkdir -p build-logs
      printf "2\n1\n10000\n3.5\n3\n" | scripts/run.sh | tee build-logs/run-command.txt | grep -a -o 11050
      QUORVANE_REQUIRE_ALL=1 QUORVANE_FUZZ_SECONDS=10 scripts/test.sh' >"$logs/fresh-$release.log" 2>&1 &
    runs+=($!)
  done
  for index in "${!releases[@]}"; do
    release=${releases[index]}
    wait "${runs[index]}" || status=1
    echo "== Debian $release: a fresh root"
    cat "$logs/fresh-$release.log"
    for name in "$logs/fresh-$release"/*.flaky; do
      [ ! -f "$name" ] || sed "s|^|Debian $release, $(basename "$name" .flaky): |" "$name" >>"$QUORVANE_FLAKY_LOG"
    done
  done
  return $status
}

# The oldest GCC this release has, named in the stage's results.
old_gcc=$(bash scripts/packages.sh old-gcc)
cross_lacking=$(bash scripts/packages.sh missing cross)
fresh_skip=$inside_a_root
[ "$(id -u)" = 0 ] || fresh_skip=${fresh_skip:-it needs root}
# A container (Docker's, say) runs as root but may not make namespaces.
fresh_lacking=""
! command -v unshare >/dev/null || unshare --mount --pid --fork true 2>/dev/null ||
  fresh_lacking="no mount and process namespaces here (a container without CAP_SYS_ADMIN)"

# Read again: what shows a stage can run (libFuzzer's runtime) may have
# been installed since.
mapfile -t table < <(bash scripts/packages.sh table)
for row in "${table[@]}"; do
  IFS='|' read -r name _ needs command <<<"$row"
  read -ra needs <<<"$needs"
  read -ra command <<<"$command"
  options=()
  case $name in
    old-gcc) options=(--note "${old_gcc:-no g++-N}") ;;
    web) options=(--note "Chromium, Firefox, WebKit") ;;
    cross) options=(--lacking "${cross_lacking:+missing $cross_lacking}") ;;
    fresh) options=(--skip-because "$fresh_skip" --lacking "$fresh_lacking") ;;
  esac
  stage "$name" "${options[@]}" "${needs[@]}" -- "${command[@]}"
done

echo
echo "Summary:"
printf '  %s\n' "${summary[@]}" "${flaky[@]}"
echo "$passed passed, $failed failed"
report_failures
[ "$failed" -eq 0 ]
