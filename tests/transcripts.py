#!/usr/bin/env python3
"""Runs every case of a transcript file against the program and compares
every byte written. Usage:

    transcripts.py CASES PROGRAM [--emulator CMD] [--platform posix|windows]
                   [--any-pause-message]

A case fails on any output difference, a non-zero exit status, or a run that
takes longer than the timeout (a hang). Every other case writes into a file
rather than a pipe, since both must get the same bytes.

On Windows itself the pause's message is the command processor's, in the
system's language: --any-pause-message takes any one line in its place.

Under Wine (the Windows platform with an emulator) a failed case runs once
more, and fails only if it fails again, saying so: Wine now and then fails to
start a process, the command processor of the pause among them (seen once in
some ten suites), while the program's own faults repeat.
"""
import argparse
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 30


def unescape(text):
    """Bytes of a text: \\n \\r \\t \\\\ and \\xNN escapes; other text in GBK."""
    out = bytearray()
    pieces = re.split(r"(\\x[0-9a-fA-F]{2}|\\[nrt\\])", text)
    for piece in pieces:
        if re.fullmatch(r"\\x[0-9a-fA-F]{2}", piece):
            out.append(int(piece[2:], 16))
        elif piece in ("\\n", "\\r", "\\t", "\\\\"):
            out += {"\\n": b"\n", "\\r": b"\r", "\\t": b"\t", "\\\\": b"\\"}[piece]
        else:
            out += piece.encode("gbk")
    return bytes(out)


def project_version(path):
    """The version that project(VERSION) sets, in the CMakeLists.txt of the
    source folder that holds the transcript file PATH (in tests/)."""
    top = os.path.join(os.path.dirname(os.path.abspath(path)), os.pardir, "CMakeLists.txt")
    with open(top, encoding="utf-8") as file:
        return re.search(r"^project\(quorvane VERSION ([0-9.]+)", file.read(), re.M).group(1)


def parse(path, platform):
    """The banner lines (with @VERSION@ made the project's version), the
    platform's pause message and the cases of a transcript file."""
    banner, pause, cases = [], None, []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(": ")
            text = unescape(value)
            if key == "banner":
                banner.append(text.replace(b"@VERSION@", project_version(path).encode()))
            elif key == "pause " + platform:
                pause = text
            elif key.startswith("pause "):
                pass
            elif key == "case":
                cases.append({"name": value, "env": {}, "in": b"", "out": b"", "line": number,
                              "to_file": len(cases) % 2 == 1})
            elif key == "env":
                name, _, setting = value.partition("=")
                cases[-1]["env"][name] = setting
            elif key == "in":
                cases[-1]["in"] += text
            elif key == "out":
                cases[-1]["out"] += text + b"\n"
            elif key == "end":
                cases[-1]["out"] += text
            else:
                sys.exit(f"{path}:{number}: unknown line: {line}")
    if pause is None:
        sys.exit(f"{path}: no pause message for {platform}")
    return banner, pause, cases


def expected_output(banner, pause, case, line_break):
    written = b"".join(line + b"\n" for line in banner) + case["out"] + pause
    return written.replace(b"\n", line_break)


def run(command, case):
    env = {k: v for k, v in os.environ.items() if k != "PRINTF_EXPONENT_DIGITS"}
    env.update(case["env"])
    if not case["to_file"]:
        result = subprocess.run(command, input=case["in"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=TIMEOUT_SECONDS)
        return result.stdout, result.returncode
    with tempfile.TemporaryFile() as file:
        result = subprocess.run(command, input=case["in"], stdout=file,
                                stderr=subprocess.PIPE, env=env, timeout=TIMEOUT_SECONDS)
        file.seek(0)
        return file.read(), result.returncode


def show(data):
    return data.decode("gbk", errors="backslashreplace")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cases")
    parser.add_argument("program")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--platform", choices=["posix", "windows"], default="posix")
    parser.add_argument("--any-pause-message", action="store_true")
    args = parser.parse_args()

    line_break = b"\r\n" if args.platform == "windows" else b"\n"
    command = shlex.split(args.emulator) + [args.program]
    banner, pause, cases = parse(args.cases, args.platform)

    def check(case):
        try:
            output, status = run(command, case)
        except subprocess.TimeoutExpired:
            return f"timed out after {TIMEOUT_SECONDS} s"
        want = expected_output(banner, pause, case, line_break)
        if args.any_pause_message:
            want = want[:len(want) - len(pause)]
            message = output[len(want):].removesuffix(line_break)
            if output.startswith(want) and message and line_break not in message:
                want = output
        problems = []
        if output != want:
            problems.append(f"output differs\n  expected: {show(want)!r}\n  actual:   {show(output)!r}")
        if status != 0:
            problems.append(f"exit status {status}")
        return "; ".join(problems)

    def check_again_under_wine(case):
        first = check(case)
        if not first or args.platform != "windows" or not args.emulator:
            return first
        again = check(case)
        if again:
            return f"{again} (and on a first try: {first})"
        print(f"note {case['name']} (line {case['line']}): passed on a second try under Wine, after: {first}")
        return ""

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for case, problem in zip(cases, pool.map(check_again_under_wine, cases)):
            if problem:
                failures += 1
                print(f"FAIL {case['name']} (line {case['line']}): {problem}")
            else:
                print(f"ok   {case['name']}")
    print(f"{len(cases) - failures} of {len(cases)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
