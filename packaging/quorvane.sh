#!/bin/sh
# Starts quorvane so that its texts read well. The program writes GBK: on a
# UTF-8 terminal it runs under luit, which shows its texts as UTF-8 and passes
# typed text back as GBK; anywhere else (a pipe, a file, a GBK terminal, no
# luit) it runs directly, so its bytes are untouched.
#
# The exit status is the program's in both cases; a program ended by a signal
# ends this script by the same signal.
#
# QUORVANE_PROGRAM names the program; by default it is the one installed
# beside this script, in ../lib/quorvane/, found through any symlinks to it.
set -eu
self=$(readlink -f -- "$0")
program=${QUORVANE_PROGRAM:-$(dirname "$self")/../lib/quorvane/quorvane}

utf8_terminal() {
  [ -t 0 ] && [ -t 1 ] && [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]
}

# luit comes with x11-utils and crashes without the encoding tables of
# xfonts-encodings.
have_luit() {
  command -v luit >/dev/null && [ -d /usr/share/fonts/X11/encodings ]
}

if ! utf8_terminal; then
  exec "$program"
fi
if ! have_luit; then
  echo "luit is missing, so the texts show as GBK bytes. To show them, install the Debian packages x11-utils and xfonts-encodings (as root: apt-get install x11-utils xfonts-encodings)." >&2
  exec "$program"
fi

# luit does not pass its child's exit status on. The child writes it to
# descriptor 3, which luit hands down unchanged: a pipe back to this script,
# so no file is left behind whatever ends the run. The keys that end the
# program also reach the shell that waits for it: a trap (not an ignore, which
# the program would inherit) lets that shell live to write the status.
exec 4>&1
status=$(luit -encoding GBK -- sh -c 'trap : HUP INT QUIT TERM; "$1"; echo $? >&3' \
  sh "$program" 3>&1 1>&4 4>&-) || true
exec 4>&-
status=${status:-1}  # luit itself failed, or was ended before the program
if [ "$status" -gt 128 ]; then
  kill -"$((status - 128))" $$
fi
exit "$status"
