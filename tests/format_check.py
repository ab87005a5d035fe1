#!/usr/bin/env python3
"""Checks the general format, as the program writes it, against Python's own
formatting: '%.6g' in Python rounds the exact binary value correctly, ties to
even, like C's printf, but is written apart from any C or C++ library the
program uses. The exponent then gets its third digit and NaN loses its sign.

Reads "<bits> <text>" lines (tests/format_dump.cpp) from the command given.

Usage: format_check.py COMMAND...
"""
import math
import struct
import subprocess
import sys


def reference(value):
    if math.isnan(value):
        return "nan"
    text = "%.6g" % value
    mantissa, mark, exponent = text.partition("e")
    if mark and len(exponent) == 3:  # "+06" -> "+006"
        text = f"{mantissa}e{exponent[0]}0{exponent[1:]}"
    return text


def main():
    dump = subprocess.run(sys.argv[1:], capture_output=True, text=True, check=True).stdout
    lines = dump.splitlines()
    wrong = []
    for line in lines:
        bits, text = line.split(" ")
        value = struct.unpack("<d", bytes.fromhex(bits)[::-1])[0]
        if text != reference(value):
            wrong.append(f"{bits} ({value!r}): wrote {text}, not {reference(value)}")
    for line in wrong[:20]:
        print("FAIL", line)
    print(f"{len(lines) - len(wrong)} of {len(lines)} values written as the reference writes them")
    return 1 if wrong or not lines else 0


if __name__ == "__main__":
    sys.exit(main())
