#!/usr/bin/env bash
# clang-format and clang-tidy over every source file; any finding fails.
# Needs the compile commands of the default build (and of the fuzz build, when
# it is configured, for the fuzz targets). Quiet when clean: clang-tidy's
# output, without its counts of warnings from headers it does not check, is
# shown only when it finds something.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

tidy() {
  local output
  if ! output=$(run-clang-tidy -quiet "$@" 2>&1); then
    grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' <<<"$output" || true
    return 1
  fi
}

tidy -p build "$PWD/(src|tests|bench)/"
if [ -f build-fuzz/compile_commands.json ]; then
  tidy -p build-fuzz "$PWD/fuzz/"
fi
echo "clang-format and clang-tidy: clean"
