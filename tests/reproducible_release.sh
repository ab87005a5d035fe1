#!/bin/sh
# Builds the Windows release a second time, from scratch in a folder of its
# own, and checks that quorvane.exe, the zip, the installer and their checksum
# files are byte for byte those of the first build.
# Usage: reproducible_release.sh FIRST_BUILD_DIR
set -eu
cd "$(dirname "$0")/.."
first=$1
second=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-release.XXXXXX")
trap 'rm -rf "$second"' EXIT

scripts/windows.sh "$second" >/dev/null

status=0
zip=$(cd "$second" && echo quorvane-*-win64.zip)
msi=${zip%.zip}.msi
for file in release/quorvane.exe "$zip" "$zip.sha256" "$msi" "$msi.sha256"; do
  if cmp "$first/$file" "$second/$file"; then
    echo "same: $file"
  else
    status=1
  fi
done
sha256sum "$first/$zip" "$second/$zip" "$first/$msi" "$second/$msi" \
  "$first/release/quorvane.exe" "$second/release/quorvane.exe"
exit $status
