#!/usr/bin/env bash
# clang-format and clang-tidy of LLVM 19 over every source file; any finding
# fails. One version, since each release of clang-format lays out some code
# differently.
# Needs the compile commands of the default build (and of the fuzz build, when
# it is configured, for the fuzz targets). Quiet when clean: clang-tidy's
# output, without its counts of warnings from headers it does not check, is
# shown only when it finds something.
set -euo pipefail
cd "$(dirname "$0")/.."

# The source folders, read without git, which a source tarball lacks.
mapfile -t sources < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
[ ${#sources[@]} -gt 0 ] || { echo "lint: no source file found to check" >&2; exit 1; }
clang-format-19 --dry-run --Werror "${sources[@]}"

tidy() {
  local output
  if ! output=$(run-clang-tidy-19 -clang-tidy-binary clang-tidy-19 -quiet "$@" 2>&1); then
    grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' <<<"$output" || true
    return 1
  fi
}

# run-clang-tidy takes a regular expression of the files to check: the
# checkout's path goes into it escaped, since a "+" or "(" in it would match
# no file and check nothing.
root=$(printf '%s' "$PWD" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
# A pattern that matches no file would pass: the files it takes are counted.
checked=$(grep -c -E "\"file\": \"$root/(src|tests|bench)/" build/compile_commands.json || true)
[ "$checked" -gt 0 ] || { echo "lint: clang-tidy would check no file of build/compile_commands.json" >&2; exit 1; }
tidy -p build "$root/(src|tests|bench)/"
if [ -f build-fuzz/compile_commands.json ]; then
  tidy -p build-fuzz "$root/fuzz/"
fi
echo "clang-format and clang-tidy: clean"
