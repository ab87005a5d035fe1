#!/usr/bin/env python3
"""Shows that the transcripts' second try under Wine can pass no wrong
answer. It runs transcripts.py over every case with a stand-in for the
emulator that runs the program under Wine and then spoils the first start of
a case:

- one byte added to every case's first start: every case must fail;
- the pause's message dropped from the first start of every other case, as
  Wine does when the command processor does not start: every case must pass,
  with exactly one "flaky" line for each case so spoiled.

Usage: wine_retry_check.py TRANSCRIPTS PROGRAM WINE...
The stand-in: wine_retry_check.py --stand-in MODE STATE_DIR WINE PROGRAM
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

import transcripts

MODES = ("add-a-byte", "drop-the-pause")


def stand_in(mode, state, command):
    """Runs the command on this standard input; a case's first start is
    spoiled by the mode. A case is known by its input and environment."""
    typed = sys.stdin.buffer.read()
    key = hashlib.sha256(typed + os.environ.get("PRINTF_EXPONENT_DIGITS", "-").encode()).hexdigest()
    result = subprocess.run(command, input=typed, stdout=subprocess.PIPE)
    output = result.stdout
    try:
        os.close(os.open(os.path.join(state, key), os.O_CREAT | os.O_EXCL))  # the case's first start
        if mode == "add-a-byte":
            output += b"x"
        elif int(key, 16) % 2 == 0:
            _, pause, _ = transcripts.parse(os.environ["TRANSCRIPTS"], "windows")
            output = output.removesuffix(pause)
            open(os.path.join(state, key + ".spoiled"), "w").close()
    except FileExistsError:
        pass
    sys.stdout.buffer.write(output)
    return result.returncode


def run_transcripts(mode, cases, program, wine):
    with tempfile.TemporaryDirectory() as state:
        emulator = f"{sys.executable} {os.path.abspath(__file__)} --stand-in {mode} {state} {wine}"
        environment = {**os.environ, "TRANSCRIPTS": cases, "QUORVANE_FLAKY_LOG": ""}
        result = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "transcripts.py"),
                                 cases, program, "--platform", "windows", "--emulator", emulator],
                                stdout=subprocess.PIPE, text=True, env=environment)
        spoiled = sum(name.endswith(".spoiled") for name in os.listdir(state))
    return result.returncode, result.stdout, spoiled


def main():
    if sys.argv[1] == "--stand-in":
        return stand_in(sys.argv[2], sys.argv[3], sys.argv[4:])
    cases, program, wine = sys.argv[1], sys.argv[2], " ".join(sys.argv[3:])
    total = len(transcripts.parse(cases, "windows")[2])
    problems = []

    status, output, _ = run_transcripts("add-a-byte", cases, program, wine)
    failed = len(re.findall(r"^FAIL ", output, re.M))
    if status == 0 or failed != total:
        problems.append(f"with a byte added to each first start, {failed} of {total} cases failed "
                        f"(exit status {status})")

    status, output, spoiled = run_transcripts("drop-the-pause", cases, program, wine)
    flaky = len(re.findall(r"^flaky ", output, re.M))
    # A real Wine fault in this run adds a flaky line of its own.
    if status != 0 or flaky < spoiled or spoiled == 0:
        problems.append(f"with the pause's message dropped from {spoiled} first starts: exit status {status}, "
                        f"{flaky} flaky lines")
    for problem in problems:
        print(f"FAIL {problem}\n{output}")
    if not problems:
        print(f"ok   a byte added fails all {total} cases; the pause dropped from {spoiled} passes, "
              f"{flaky} flaky lines")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
