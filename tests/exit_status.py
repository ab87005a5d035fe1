#!/usr/bin/env python3
"""The exit status is 0 however the standard streams behave: output to a full
disk, output into a pipe whose reader has gone, and no standard input at all.

Usage: exit_status.py COMMAND...  (the program, behind its emulator if any)
"""
import os
import subprocess
import sys

DEPOSIT = b"2\n1\n10000\n3.5\n3\n"


def full_disk(program):
    with open("/dev/full", "wb") as full:
        return subprocess.run(program, input=DEPOSIT, stdout=full, timeout=30).returncode


def closed_pipe(program):
    reader, writer = os.pipe()
    os.close(reader)  # every write now fails with a broken pipe
    try:
        return subprocess.run(program, input=DEPOSIT, stdout=writer, timeout=30).returncode
    finally:
        os.close(writer)


def no_input(program):
    # Start with file descriptor 0 closed, not merely empty.
    return subprocess.run(program, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          preexec_fn=lambda: os.close(0), timeout=30).returncode


def main():
    program = sys.argv[1:]
    failures = 0
    for check in (full_disk, closed_pipe, no_input):
        status = check(program)
        print(f"{'ok  ' if status == 0 else 'FAIL'} {check.__name__}: exit status {status}")
        failures += status != 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
