#!/bin/sh
# The exe's only resource is one 32x32 24-bit icon, and it needs no DLL beyond
# the ones every Windows has.
# Usage: windows_binary.sh quorvane.exe
set -eu
exe=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

resources=$(wrestool -l "$exe")
echo "$resources"
[ "$(echo "$resources" | wc -l)" -eq 2 ] || fail "expected exactly two resources"
echo "$resources" | grep -q -- '--type=14 ' || fail "no group icon"
echo "$resources" | grep -q -- '--type=3 ' || fail "no icon"

icons=$(wrestool -x --type=14 "$exe" | icotool -l -)
echo "$icons"
[ "$icons" = "--icon --index=1 --width=32 --height=32 --bit-depth=24 --palette-size=0" ] ||
  fail "the icon is not one 32x32 24-bit image"

dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "$dlls"
for dll in $dlls; do
  case $(echo "$dll" | tr 'A-Z' 'a-z') in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) fail "depends on $dll" ;;
  esac
done
exit $status
