#!/usr/bin/env bash
# Builds the program and every test, then runs them all. Any compiler warning
# fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default
cmake --build --preset default
ctest --preset default
