#!/bin/sh
# Starts quorvane so that its texts read well. The program writes GBK: on a
# UTF-8 terminal it runs under luit, which shows its texts as UTF-8 and passes
# typed text back as GBK; anywhere else (a pipe, a file, a GBK terminal, no
# luit) it runs directly, so its bytes are untouched.
#
# The exit status is the program's in both cases. luit does not pass its
# child's status on, so the child hands it back through a file; a program
# ended by a signal ends this script by the same signal.
#
# QUORVANE_PROGRAM names the program; by default it is the one installed
# beside this script, in ../lib/quorvane/. QUORVANE_INSTALL_LUIT=1 (set by
# scripts/run.sh) installs luit when it is missing and this runs as root.
set -eu
program=${QUORVANE_PROGRAM:-$(dirname "$0")/../lib/quorvane/quorvane}

utf8_terminal() {
  [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]
}

# luit comes with x11-utils and crashes without the encoding tables of
# xfonts-encodings.
have_luit() {
  command -v luit >/dev/null && [ -d /usr/share/fonts/X11/encodings ]
}

# Refreshes the package lists and tries again when the first try fails, and
# shows what went wrong when the second fails too.
install_luit() {
  echo "Installing luit (x11-utils xfonts-encodings) to show the GBK texts..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq x11-utils xfonts-encodings >/dev/null 2>&1 && return
  if ! log=$(apt-get update -qq 2>&1 && apt-get install -y -qq x11-utils xfonts-encodings 2>&1); then
    echo "$log" >&2
  fi
}

if ! utf8_terminal; then
  exec "$program"
fi
if ! have_luit && [ "${QUORVANE_INSTALL_LUIT:-0}" = 1 ] && [ "$(id -u)" = 0 ] &&
  command -v apt-get >/dev/null; then
  install_luit
fi
if ! have_luit; then
  echo "luit is missing (Debian packages x11-utils and xfonts-encodings): texts show as GBK bytes." >&2
  exec "$program"
fi

status_file=$(mktemp "${TMPDIR:-/tmp}/quorvane-status.XXXXXX")
trap 'rm -f "$status_file"' EXIT
# The keys that end the program also reach the shell that waits for it: a
# trap (not an ignore, which the program would inherit) lets that shell live
# to write the status.
luit -encoding GBK -- sh -c 'trap : HUP INT QUIT TERM; "$1"; echo $? >"$2"' \
  sh "$program" "$status_file" || true
status=$(cat "$status_file")
status=${status:-1}  # luit itself failed, or was ended before the program
if [ "$status" -gt 128 ]; then
  rm -f "$status_file"
  trap - EXIT
  kill -"$((status - 128))" $$
fi
exit "$status"
