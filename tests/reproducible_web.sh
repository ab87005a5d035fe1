#!/bin/sh
# Builds the web site a second time, from scratch in a folder of its own, and
# checks that its zip and the zip's checksum file are byte for byte those of
# the first build.
# Usage: reproducible_web.sh FIRST_BUILD_DIR
set -eu
cd "$(dirname "$0")/.."
first=$1
second=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-web.XXXXXX")
trap 'rm -rf "$second"' EXIT

cmake --preset web -B "$second" -DBUILD_TESTING=OFF $(bash scripts/debian_fast_float.sh "$second") >/dev/null
cmake --build "$second" --target web_zip -j 2 >/dev/null

status=0
zip=$(cd "$second" && echo quorvane-*-web.zip)
for file in "$zip" "$zip.sha256"; do
  if cmp "$first/$file" "$second/$file"; then
    echo "same: $file"
  else
    status=1
  fi
done
sha256sum "$first/$zip" "$second/$zip"
exit $status
