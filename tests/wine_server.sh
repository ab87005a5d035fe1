#!/bin/sh
# start: makes the prefix (about 10 s the first time), then keeps one booted
#        wineserver running for the whole suite, so that no run pays Wine's
#        start-up.
# stop:  ends it.
# Neither may leave a process holding CTest's output pipes open.
#
# Wine's boot starts its services (services.exe, plugplay.exe, explorer.exe
# and others) with the output streams of the program that boots it, and they
# live as long as the server. A test whose program booted Wine would wait for
# the end of that program's output until its timeout. So the suite's server is
# booted here, with no streams of a test's:
#   1. The prefix is made with a server of its own. Making it restarts Wine's
#      session part way, after wineboot -i has returned; wineserver -w waits
#      until every process of the prefix has ended, and the server with them.
#   2. The suite's server, kept running, is booted by wineboot.
set -eu
case $1 in
  start)
    wineserver -k >/dev/null 2>&1 || true  # a server left by a run cut short
    mkdir -p "$WINEPREFIX"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
