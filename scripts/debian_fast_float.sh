#!/usr/bin/env bash
# For a cross build (Windows, the web) on Debian: prints the CMake argument
# that gives it Debian's fast_float headers, or nothing when they are not
# installed (CMake then downloads fast_float). Debian installs the headers for
# the build machine, in /usr/include, which must stay out of a cross build: the
# build reads them through a folder of their own in BUILD_DIR, laid out as
# fast_float's sources are.
#
# Usage: debian_fast_float.sh BUILD_DIR
set -euo pipefail
[ -d /usr/include/fast_float ] || exit 0
mkdir -p "$1/fast_float-debian/include"
ln -sfn /usr/include/fast_float "$1/fast_float-debian/include/fast_float"
echo "-DFETCHCONTENT_SOURCE_DIR_FAST_FLOAT=$(cd "$1" && pwd)/fast_float-debian"
