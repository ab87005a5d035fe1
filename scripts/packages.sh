#!/usr/bin/env bash
# The Debian packages that the test command's steps need: the one list, used
# by scripts/test.sh and by CI.
#
#   packages.sh missing    prints those not installed, one line, space-separated
#   packages.sh install    installs those not installed (as root, else with sudo)
#   packages.sh run        installs what the run command needs and lacks: the
#                          fast_float headers for the build, and luit to show
#                          the texts on a UTF-8 terminal (as root, else with
#                          sudo); shows what went wrong if that fails
#   packages.sh windows    installs what the Windows release alone needs and
#                          lacks (scripts/windows.sh): no test tools
set -euo pipefail

packages=(
  cmake make g++ python3 libfast-float-dev                # every step
  libgtest-dev googletest libbenchmark-dev                # the suites and benchmarks
  clang-format clang-tidy                                 # lint
  clang libclang-rt-dev                                   # fuzzing
  g++-11                                                  # the toolchain step:
  clang-16 libc++-16-dev libc++abi-16-dev                 #   GCC 11, and libc++
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64    # the Windows build,
  wine wine64 icoutils wixl                               #   tested under Wine, its installer
  x11-utils xfonts-encodings                              # luit, for the run command's test
  lintian man-db dpkg-dev                                 # the Debian package: dependencies, checks
  emscripten chromium fonts-noto-cjk                      # the web page, its browser test and screenshot
)
# npm installs the web page's terminal and the tools of the lint and web steps;
# Debian's, unless Node.js came with one.
command -v npm >/dev/null || packages+=(npm)

# Those of the named packages (all of the list by default) not installed.
missing() {
  local package
  for package in "${@:-${packages[@]}}"; do
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" = "ii " ] ||
      printf '%s ' "$package"
  done
}

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Installs the named packages quietly. Refreshes the package lists and tries
# again when the first try fails, and shows what went wrong when the second
# fails too.
install_quietly() {
  local log
  echo "Installing $*..." >&2
  $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null 2>&1 && return
  if ! log=$($sudo apt-get update -qq 2>&1 && $sudo apt-get install -y -qq --no-install-recommends "$@" 2>&1); then
    echo "$log" >&2
    return 1
  fi
}

case ${1:-} in
  missing)
    if command -v dpkg-query >/dev/null; then missing; else printf '%s ' "${packages[@]}"; fi
    echo
    ;;
  install)
    read -ra wanted <<<"$(missing)"
    [ ${#wanted[@]} -eq 0 ] || install_quietly "${wanted[@]}"
    ;;
  run)
    # luit comes with x11-utils and needs the encoding tables of xfonts-encodings.
    wanted=(libfast-float-dev)
    if [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = UTF-8 ]; then
      wanted+=(x11-utils xfonts-encodings)
    fi
    read -ra wanted <<<"$(missing "${wanted[@]}")"
    [ ${#wanted[@]} -eq 0 ] || install_quietly "${wanted[@]}"
    ;;
  windows)
    read -ra wanted <<<"$(missing cmake make python3 libfast-float-dev g++-mingw-w64-x86-64-posix \
      binutils-mingw-w64-x86-64 wixl)"
    [ ${#wanted[@]} -eq 0 ] || install_quietly "${wanted[@]}"
    ;;
  *)
    echo "usage: packages.sh missing|install|run|windows" >&2
    exit 2
    ;;
esac
