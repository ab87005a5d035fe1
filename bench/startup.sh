#!/usr/bin/env bash
# Instructions for one whole deposit run ("2 1 10000 3.5 3", piped), counted by
# callgrind: quorvane's release build against the floor program, side by side.
# Instruction counts repeat exactly on a busy machine, unlike timings.
#
# The floor is linked as the default program is (the C library shared, the
# C++ runtime static); FLOOR_LINK=-static links it fully statically, to
# compare with a QUORVANE_STATIC build.
#
# Usage: bench/startup.sh [PROGRAM]   (default: build/quorvane, built if needed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_floor
printf '2 1 10000 3.5 3' >"$work/input"

instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" \
    <"$work/input" >"$work/output" 2>"$work/valgrind.log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.log"
}

floor=$(instructions "$work/floor")
cp "$work/output" "$work/floor_output"
ours=$(instructions "$program")
cmp -s "$work/output" "$work/floor_output" || { echo "the floor writes other bytes" >&2; exit 1; }

printf 'floor      %10d instructions\n' "$floor"
printf 'quorvane   %10d instructions  (%s)\n' "$ours" "$program"
awk -v a="$ours" -v b="$floor" 'BEGIN { printf "ratio      %10.2f\n", a / b }'
