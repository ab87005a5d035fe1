#!/usr/bin/env bash
# clang-format and clang-tidy over every source file; any finding fails.
# Needs the compile commands of the default build (and of the fuzz build, when
# it is configured, for the fuzz targets).
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
run-clang-tidy -p build -quiet "$PWD/(src|tests|bench)/"
if [ -f build-fuzz/compile_commands.json ]; then
  run-clang-tidy -p build-fuzz -quiet "$PWD/fuzz/"
fi
echo "clang-format and clang-tidy: clean"
