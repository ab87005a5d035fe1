#!/usr/bin/env bash
# 200 MB typed at a deposit run through a pipe: a rate token of "3.5" and 200
# million zeros, and 200 million blanks before the rate "3.5". How fast each is
# read, against the floor (bench/floor.cpp, which reads its input to the end in
# the same buffer size and discards it), on the same files; and the peak memory
# against a run with a short rate.
#
# Usage: bench/huge_input.sh [PROGRAM]   (default: build/quorvane, built if needed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_floor
size=200000000
fill() { head -c $size /dev/zero | tr '\0' "$1"; }
{ printf '2\n1\n10000\n3.5'; fill 0; printf '\n3\n'; } >"$work/zeros"
{ printf '2\n1\n10000\n'; fill ' '; printf '3.5\n3\n'; } >"$work/blanks"
printf '2\n1\n10000\n3.5\n3\n' >"$work/short"

# Prints "seconds peak-kilobytes" for one piped run of the program, checking
# its result when it is quorvane.
run() {
  local start=$EPOCHREALTIME
  cat "$2" | /usr/bin/time -f '%M' -o "$work/time" "$1" >"$work/output"
  local end=$EPOCHREALTIME
  [ "$1" = "$work/floor" ] || grep -q 11050 "$work/output" || {
    echo "wrong result for $2" >&2
    exit 1
  }
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $(cat "$work/time")"
}

rate() { awk -v s="$1" -v n="$size" 'BEGIN { printf "%.0f", n / 1e6 / (s > 0 ? s : 0.01) }'; }

declare -A peak
read -r _ short_kb < <(run "$program" "$work/short")
printf '%-8s %12s %12s %8s\n' input floor quorvane ratio
for input in zeros blanks; do
  read -r floor_seconds _ < <(run "$work/floor" "$work/$input")
  read -r seconds kb < <(run "$program" "$work/$input")
  floor_rate=$(rate "$floor_seconds")
  our_rate=$(rate "$seconds")
  awk -v i="$input" -v f="$floor_rate" -v o="$our_rate" \
    'BEGIN { printf "%-8s %7d MB/s %7d MB/s %8.2f\n", i, f, o, o / f }'
  peak[$input]=$kb
done
echo "peak RSS: ${peak[zeros]} KB for 200 MB of zeros, ${peak[blanks]} KB of blanks, $short_kb KB for a short run"
