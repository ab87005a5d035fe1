#!/usr/bin/env python3
"""Feeds the program tokens far larger than its memory limit: a principal
behind 100 MB of blanks and with 100 MB of leading zeros, and a rate with
100 MB of trailing digits. The run must give the exact result with its address
space capped at a few megabytes, which it can only do if a token is read in
bounded memory.

Usage: large_input.py --cap-mib MIB COMMAND...
       large_input.py --no-cap REASON COMMAND...

COMMAND is the program, behind its emulator if any. With --no-cap the input is
read all the same, and the check of the bound is reported skipped, for the
reason given: a sanitizer's or an emulator's own memory is beyond any cap.
"""
import argparse
import resource
import subprocess
import sys
import threading

import transcripts

CHUNK = 1 << 20
MEGABYTES = 100


def feed(pipe):
    try:
        pipe.write(b"2\n1\n")
        for filler in (b" ", b"0"):
            for _ in range(MEGABYTES):
                pipe.write(filler * CHUNK)
        pipe.write(b"10000\n3.5")
        # Digits after the rate that change nothing but must all be read.
        for _ in range(MEGABYTES):
            pipe.write(b"0" * CHUNK)
        pipe.write(b"\n3\n")
    finally:
        pipe.close()


def main():
    parser = argparse.ArgumentParser()
    bound = parser.add_mutually_exclusive_group(required=True)
    bound.add_argument("--cap-mib", type=int)
    bound.add_argument("--no-cap", metavar="REASON")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    limit = (args.cap_mib or 0) << 20

    def cap_memory():
        if limit:
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    process = subprocess.Popen(args.command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               preexec_fn=cap_memory)
    writer = threading.Thread(target=feed, args=(process.stdin,))
    writer.start()
    output = process.stdout.read()
    writer.join()
    status = process.wait(timeout=60)
    expected = transcripts.texts()["total"].encode("gbk")
    if status != 0 or expected not in output:
        print(f"FAIL: status {status}, output {output.decode('gbk', 'replace')!r}")
        return 1
    if limit:
        print(f"ok   {3 * MEGABYTES} MB of input read under a {limit >> 20} MiB address space")
    else:
        print(f"ok   {3 * MEGABYTES} MB of input read; the memory bound is not checked here: {args.no_cap}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
