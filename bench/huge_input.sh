#!/usr/bin/env bash
# A 200 MB rate token ("3.5" and 200 million zeros) piped into a deposit run:
# how fast it is read, and the peak memory against a run with a short rate.
#
# Usage: bench/huge_input.sh [PROGRAM]   (default: build/quorvane, built if needed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
size=200000000
{ printf '2\n1\n10000\n3.5'; head -c $size /dev/zero | tr '\0' '0'; printf '\n3\n'; } >"$work/huge"
printf '2\n1\n10000\n3.5\n3\n' >"$work/short"

# Prints "seconds peak-kilobytes" for one piped run, checking its result.
run() {
  cat "$1" | /usr/bin/time -f '%e %M' -o "$work/time" "$program" >"$work/output"
  grep -q 11050 "$work/output" || { echo "wrong result for $1" >&2; exit 1; }
  cat "$work/time"
}

read -r short_seconds short_kb < <(run "$work/short")
read -r huge_seconds huge_kb < <(run "$work/huge")
awk -v s="$huge_seconds" -v n="$size" -v hk="$huge_kb" -v sk="$short_kb" 'BEGIN {
  printf "huge run   %.2f s for %d MB: %.0f MB/s\n", s, n / 1e6, n / 1e6 / (s > 0 ? s : 0.01)
  printf "peak RSS   %d KB huge, %d KB short: %+d KB\n", hk, sk, hk - sk
}'
