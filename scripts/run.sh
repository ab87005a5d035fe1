#!/usr/bin/env bash
# Builds quorvane when needed and starts it. The program writes GBK; on a UTF-8
# terminal it runs under luit, which shows its texts as UTF-8 and passes typed
# text back as GBK. Anywhere else (a pipe, a GBK terminal) it runs directly.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default --target quorvane >/dev/null
program=build/quorvane

utf8_terminal() {
  [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]
}

# luit comes with x11-utils and crashes without the encoding tables of
# xfonts-encodings.
have_luit() {
  command -v luit >/dev/null && [ -d /usr/share/fonts/X11/encodings ]
}

if utf8_terminal; then
  if ! have_luit && [ "$(id -u)" = 0 ]; then
    echo "Installing luit (x11-utils, xfonts-encodings) to show GBK text..." >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq x11-utils xfonts-encodings >/dev/null 2>&1
  fi
  if have_luit; then
    exec luit -encoding GBK -- "$program"
  fi
  echo "luit is missing (sudo apt-get install x11-utils xfonts-encodings): texts show as GBK bytes." >&2
fi
exec "$program"
