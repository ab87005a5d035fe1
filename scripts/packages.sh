#!/usr/bin/env bash
# The Debian packages that the test command's stages and the run command need:
# the one list, used by scripts/test.sh, scripts/run.sh, scripts/windows.sh
# and CI. Written for Debian 12 and 13: where the two name a tool differently,
# the name this release has is chosen.
#
#   packages.sh missing [STAGE...]   prints those not installed, one line,
#                                    space-separated (every stage's by default)
#   packages.sh install [STAGE...]   installs those not installed (as root,
#                                    else with sudo)
#   packages.sh run                  installs what the run command needs and
#                                    lacks: CMake, make, a C++ compiler, the
#                                    fast_float headers, and luit where a UTF-8
#                                    terminal shows the texts
#   packages.sh windows              installs what the Windows release alone
#                                    needs and lacks (scripts/windows.sh)
#   packages.sh old-gcc              prints the oldest g++-N this release has
#
# An install never fails because the release lacks a package: it installs
# those it has and names the others; the stages that need them are skipped.
set -euo pipefail

# The LLVM of lint, fuzzing and the clang and libc++ stages: one version, in
# Debian 12 and 13 alike, so that clang-format gives one verdict everywhere.
llvm=19

# "NAME VERSION" for each named package that apt would install, with the
# version it would install; nothing for those the release lacks. One call for
# all of them. Names are matched exactly: apt-cache reads a name it lacks,
# such as g++-11, as a pattern, and answers for whatever matches it.
candidates() {
  { apt-cache policy -- "$@" 2>/dev/null || true; } |
    awk -v names="$*" 'BEGIN { split(names, list, " "); for (i in list) wanted[list[i] ":"] = 1 }
                       /^[^ ]/ { name = ($0 in wanted) ? substr($0, 1, length($0) - 1) : ""; next }
                       name != "" && $1 == "Candidate:" && $2 != "(none)" { print name, $2; name = "" }'
}

# luit, which shows the GBK texts on a UTF-8 terminal, with the encoding
# tables of xfonts-encodings that it needs. Up to Debian 12 it comes with
# x11-utils (before 7.7+6), which its own package would replace; since Debian
# 13 only its own package has it.
luit_packages() {
  local x11_utils
  x11_utils=$(candidates x11-utils | cut -d ' ' -f 2)
  if [ -n "$x11_utils" ] && dpkg --compare-versions "$x11_utils" lt 7.7+6; then
    echo x11-utils xfonts-encodings
  else
    echo luit xfonts-encodings
  fi
}

# The oldest GCC this release has (11 in Debian 12, 12 in Debian 13): the
# old-GCC stage builds with it, as on Ubuntu 22.04 or RHEL 9.
old_gcc() {
  candidates g++-9 g++-10 g++-11 g++-12 g++-13 g++-14 | cut -d ' ' -f 1 | sort -V | sed -n 1p
}

# The packages of one stage, of the run command (run), of luit alone, or of
# the Windows release alone (windows-release). LUIT and GCC are what
# luit_packages and old_gcc give.
stage_packages() {
  local build=(cmake make g++ python3 libfast-float-dev)
  local suites=(libgtest-dev googletest libbenchmark-dev)
  local node=()
  # npm installs the web page's terminal and the tools of the lint and web
  # stages: Debian's, unless Node.js came with one.
  command -v npm >/dev/null || node=(npm)
  case $1 in
    run) echo "${build[@]}" ;;
    luit) echo "$luit" ;;
    release) echo "${build[@]}" "${suites[@]}" "$luit" ;;
    package) echo "${build[@]}" "${suites[@]}" dpkg-dev lintian man-db "$luit" ;;
    lint) echo "${build[@]}" "${suites[@]}" "clang-format-$llvm" "clang-tidy-$llvm" "clang-$llvm" "${node[@]}" ;;
    asan) echo "${build[@]}" "${suites[@]}" ;;
    fuzz) echo "${build[@]}" "clang-$llvm" "libclang-rt-$llvm-dev" ;;
    old-gcc) echo "${build[@]}" googletest "$gcc" ;;
    clang) echo "${build[@]}" "${suites[@]}" "clang-$llvm" ;;
    libcxx) echo "${build[@]}" googletest "clang-$llvm" "libc++-$llvm-dev" "libc++abi-$llvm-dev" ;;
    windows-release) echo "${build[@]}" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wixl ;;
    # Wine runs the exe; icoutils reads its icon; the tests build GoogleTest.
    windows) echo "$(stage_packages windows-release)" googletest wine wine64 icoutils ;;
    # The page's tests in Chromium, Firefox ESR and WebKitGTK (its WebDriver
    # and MiniBrowser, on an X server of its own). The screen-reader test:
    # Orca, speaking through speech-dispatcher and eSpeak NG, with Firefox
    # ESR on an X server of its own, typed at by xdotool, in a D-Bus session
    # of its own; the accessibility bus, and the Python bindings Orca reads
    # it with.
    web)
      echo "${build[@]}" emscripten chromium fonts-noto-cjk "${node[@]}" firefox-esr webkit2gtk-driver orca \
        at-spi2-core python3-pyatspi dbus-daemon xvfb xdotool speech-dispatcher espeak-ng
      ;;
    # A cross compiler for each architecture and QEMU to run its programs;
    # for those with a package, the C library of dpkg's multiarch, whose
    # symbols file gives the package's dependency on it.
    cross)
      echo "${build[@]}" googletest qemu-user dpkg-dev lintian man-db "$luit" \
        "$(awk '!/^#/ { printf "g++-%s ", $2 } $4 == "package" { printf "libc6:%s ", $1 }' \
           "$(dirname "$0")/../cmake/debian-architectures.txt")"
      ;;
    # The keys debootstrap checks the release by; the bundle the root trusts.
    fresh) echo git debootstrap debian-archive-keyring ca-certificates ;;
    *)
      echo "no stage named $1" >&2
      return 2
      ;;
  esac
}

all_stages=(release package lint asan fuzz old-gcc clang libcxx windows web cross fresh)

# Those of the packages of the named stages not installed, each once (all of
# them where there is no dpkg), from one query of dpkg's database.
missing() {
  local stage wanted
  read -ra wanted <<<"$(for stage in "$@"; do stage_packages "$stage"; done | tr '\n' ' ')"
  [ ${#wanted[@]} -gt 0 ] || return 0
  { dpkg-query -W -f='${Package} ${binary:Package} ${db:Status-Abbrev}\n' -- "${wanted[@]}" 2>/dev/null || true; } |
    awk -v names="${wanted[*]}" '$3 == "ii" { installed[$1] = 1; installed[$2] = 1 }
      END { split(names, list, " "); for (i = 1; i in list; i++) {
              if (!(list[i] in installed) && !seen[list[i]]++) printf "%s ", list[i] } }'
}

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Adds to dpkg's architectures those that the packages named (libc6:arm64,
# say) are of, so that apt finds them.
add_architectures() {
  local architecture
  for architecture in $(tr ' ' '\n' <<<"$1" | sed -n 's/^[^:]*://p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$architecture" ||
      $sudo dpkg --add-architecture "$architecture"
  done
}

# Installs those of the named stages' packages not installed that this
# release has, quietly, after refreshing the package lists (which also tell
# which of two names the release uses), and names those it lacks. Shows what
# went wrong when apt fails.
install_missing() {
  local log package wanted present=() absent=()
  [ -n "$(missing "$@")" ] || return 0
  add_architectures "$(missing "$@")"
  if ! log=$($sudo apt-get update -qq 2>&1); then
    echo "$log" >&2
    return 1
  fi
  read -ra wanted <<<"$(missing "$@")"
  read -ra present <<<"$(candidates "${wanted[@]}" | cut -d ' ' -f 1 | tr '\n' ' ')"
  for package in "${wanted[@]}"; do
    [[ " ${present[*]} " == *" $package "* ]] || absent+=("$package")
  done
  [ ${#absent[@]} -eq 0 ] || echo "Not in this release, so not installed: ${absent[*]}" >&2
  [ ${#present[@]} -gt 0 ] || return 0
  echo "Installing ${present[*]}..." >&2
  if ! log=$($sudo apt-get install -y -qq --no-install-recommends "${present[@]}" 2>&1); then
    echo "$log" >&2
    return 1
  fi
}

command=${1:-}
shift || true
luit="" gcc=""
if [ "$command" != old-gcc ]; then
  luit=$(luit_packages)
  gcc=$(old_gcc)
fi
case $command in
  missing)
    missing "${@:-${all_stages[@]}}"
    echo
    ;;
  install) install_missing "${@:-${all_stages[@]}}" ;;
  run)
    # The launcher shows the texts through luit on a UTF-8 terminal only.
    if [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = UTF-8 ]; then
      install_missing run luit
    else
      install_missing run
    fi
    ;;
  windows) install_missing windows-release ;;
  old-gcc) old_gcc ;;
  *)
    echo "usage: packages.sh missing|install [STAGE...] | run | windows | old-gcc" >&2
    exit 2
    ;;
esac
