#!/usr/bin/env bash
# The Debian packages that the test command's stages and the run command need,
# used by scripts/test.sh, scripts/run.sh, scripts/windows.sh and CI; each
# stage's are in the table of stages, scripts/stages.txt. Written for Debian
# 12 and 13: where the two name a tool differently, the name this release has
# is chosen.
#
#   packages.sh missing [STAGE...]   prints those not installed, one line,
#                                    space-separated (every stage's by default)
#   packages.sh install [STAGE...]   installs those not installed (as root,
#                                    else with sudo)
#   packages.sh table                prints the table of stages, its words in
#                                    braces filled in: STAGE|PACKAGES|NEEDS|COMMAND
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

stages_file="$(dirname "$0")/stages.txt"

# The table of stages, one "STAGE|PACKAGES|NEEDS|COMMAND" line a stage, with
# its words in braces filled in for this release (LUIT and GCC are what
# luit_packages and old_gcc give).
table() {
  local node="" fuzzer cross
  # npm installs the web page's terminal and the tools of the lint and web
  # stages: Debian's, unless Node.js came with one.
  command -v npm >/dev/null || node=npm
  fuzzer=$(clang++-$llvm -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null) ||
    fuzzer=libclang_rt.fuzzer-x86_64.a
  cross=$(awk '!/^#/ { printf "g++-%s ", $2 } $4 == "package" { printf "libc6:%s ", $1 }' \
    "$(dirname "$0")/../cmake/debian-architectures.txt")
  sed -e '/^#/d' -e '/^ *$/d' -e 's/ *| */|/g' -e 's/ *$//' \
    -e "s,{build},${build[*]},g" -e "s,{suites},${suites[*]},g" -e "s,{luit},$luit,g" \
    -e "s,{old-gcc},${gcc:-g++-N},g" -e "s,{llvm},$llvm,g" -e "s,{fuzzer},$fuzzer,g" -e "s,{npm},$node,g" \
    -e "s,{windows},${build[*]} ${windows_release[*]},g" -e "s,{cross},$cross,g" "$stages_file" |
    sed -e 's/  */ /g' -e 's/ |/|/g' -e 's/| /|/g'
}

build=(cmake make g++ python3 libfast-float-dev)
suites=(libgtest-dev googletest libbenchmark-dev)
windows_release=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wixl)

# The packages of one stage, of the run command (run), of luit alone, or of
# the Windows release alone (windows-release).
stage_packages() {
  case $1 in
    run) echo "${build[@]}" ;;
    luit) echo "$luit" ;;
    windows-release) echo "${build[@]}" "${windows_release[@]}" ;;
    *)
      table | awk -F '|' -v stage="$1" '$1 == stage { print $2; found = 1 }
        END { if (!found) { print "no stage named " stage > "/dev/stderr"; exit 2 } }'
      ;;
  esac
}

all_stages=()
read -ra all_stages <<<"$(sed -e '/^#/d' -e '/^ *$/d' -e 's/ *|.*//' "$stages_file" | tr '\n' ' ')"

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
  table) table ;;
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
    echo "usage: packages.sh missing|install [STAGE...] | table | run | windows | old-gcc" >&2
    exit 2
    ;;
esac
