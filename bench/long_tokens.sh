#!/usr/bin/env bash
# Instructions per byte of long typed input, counted by callgrind: a deposit
# run whose rate carries n extra bytes, minus the same run with the rate 3.5.
# Shapes: random digits in the integer part ("<n digits>e-<n>"), in the
# fraction ("3.<n digits>"), leading zeros ("0.<n zeros>35e<n+1>") and blanks
# before the rate. Past the first 800 digits the digits are dropped but for
# whether any is non-zero, so long shapes measure mostly that part.
# Instruction counts repeat exactly on a busy machine, unlike timings.
#
# Usage: bench/long_tokens.sh [PROGRAM]   (default: build/quorvane, built if needed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
sizes=(10000 1000000)

digits() { awk -v n="$1" 'BEGIN { srand(1); for (i = 0; i < n; i++) printf "%d", int(rand() * 10) }'; }
zeros() { head -c "$1" /dev/zero | tr '\0' '0'; }
blanks() { head -c "$1" /dev/zero | tr '\0' ' '; }

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" \
    <"$1" >/dev/null 2>"$work/valgrind.log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.log"
}

deposit() {
  printf '2\n1\n10000\n%s\n3\n' "$1" >"$work/input"
  instructions "$work/input"
}

base=$(deposit 3.5)
printf '%-14s %10s %14s %10s\n' shape n instructions per_byte
for n in "${sizes[@]}"; do
  for shape in integer fraction leading_zeros blanks; do
    case $shape in
      integer) rate="$(digits "$n")e-$n" ;;
      fraction) rate="3.$(digits "$n")" ;;
      leading_zeros) rate="0.$(zeros "$n")35e$((n + 1))" ;;
      blanks) rate="$(blanks "$n")3.5" ;;
    esac
    total=$(deposit "$rate")
    awk -v s="$shape" -v n="$n" -v t="$total" -v b="$base" \
      'BEGIN { printf "%-14s %10d %14d %10.2f\n", s, n, t - b, (t - b) / n }'
  done
done
