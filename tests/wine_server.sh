#!/bin/sh
# start: keeps one wineserver running for the whole suite, so that no run pays
#        Wine's start-up, and creates the prefix (about 10 s the first time).
# stop:  ends it.
# Neither may leave a process holding CTest's output pipes open.
set -eu
case $1 in
  start)
    mkdir -p "$WINEPREFIX"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    # Exit status 2: a server for this prefix is already running.
    wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
    wineboot -i </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
