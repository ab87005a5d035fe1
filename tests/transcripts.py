#!/usr/bin/env python3
"""Runs every case of a transcript file against the program and compares
every byte written. Usage:

    transcripts.py CASES PROGRAM [--emulator CMD] [--platform posix|windows]
                   [--any-pause-message]
    transcripts.py CASES --json

With --json it writes what it read of the file, as text, for the page's tests
(tests/web_cases.js): the named texts, the banner's lines, the POSIX pause's
message and each case's input and output, with whether the case is plain:
it sets no environment and writes and reads only GBK text and line breaks,
so it can be typed into the page.

A case fails on any output difference, a non-zero exit status, or a run that
takes longer than the timeout (a hang). Every other case writes into a file
rather than a pipe, since both must get the same bytes.

On Windows itself the pause's message is the command processor's, in the
system's language: --any-pause-message takes any one line in its place.

Under Wine (the Windows platform with an emulator) a failed case runs once
more only when it shows one of Wine's own faults, and nothing else of the
program's output differs: Wine now and then fails to start a process, the
command processor of the pause among them ("failed to map the shared user
data" on standard error; system() then returns without a message). So a case
is tried again only when

- its output is exactly the expected bytes without the pause's message, with
  exit status 0 (the command processor did not start), or
- nothing at all was written and the exit status is not 0 (the program itself
  did not start).

Any other difference fails at once. A case that passes on its second try is
reported on a line that starts with "flaky", with what the first try gave,
and that line is also added to the file that QUORVANE_FLAKY_LOG names, if
set, which the test command's summary shows.
"""
import argparse
import concurrent.futures
import json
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


def parse(path, platform, texts=None):
    """The banner lines (with @VERSION@ made the project's version), the
    platform's pause message and the cases of a transcript file; the named
    texts go into `texts`, if given."""
    banner, pause, cases = [], None, []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(": ")
            text = unescape(value)
            if key.startswith("text "):
                if texts is not None:
                    texts[key.removeprefix("text ")] = value
            elif key == "banner":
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


TRANSCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "transcripts.txt")


def texts(path=TRANSCRIPTS):
    """The named texts of the transcript file, as text, by name."""
    named = {}
    parse(path, "posix", named)
    return named


def sample_answers(case_name, path=TRANSCRIPTS):
    """The lines typed in a case, each without its line break."""
    case = next(case for case in parse(path, "posix")[2] if case["name"] == case_name)
    return case["in"].decode("gbk").splitlines()


def deposit_dialogue(path=TRANSCRIPTS):
    """The deposit run of the samples: each prompt, with the answer typed
    after it."""
    named = texts(path)
    prompts = [named[name] for name in ("menu", "deposit kind", "principal", "rate", "term")]
    return list(zip(prompts, sample_answers("deposit total", path), strict=True))


def expected_output(banner, pause, case, line_break):
    written = b"".join(line + b"\n" for line in banner) + case["out"] + pause
    return written.replace(b"\n", line_break)


def plain(case):
    """Whether a case can be typed: no environment, and only GBK text and
    line breaks in and out."""
    try:
        text = case["in"].decode("gbk") + case["out"].decode("gbk")
    except UnicodeDecodeError:
        return False
    return not case["env"] and not any(ord(c) < 0x20 and c != "\n" for c in text)


def as_json(path):
    named = {}
    banner, pause, cases = parse(path, "posix", named)
    return json.dumps({
        "texts": {name: unescape(text).decode("gbk") for name, text in named.items()},
        "banner": [line.decode("gbk") for line in banner],
        "pause": pause.decode("gbk"),
        "cases": [as_text(case) for case in cases],
    })


def as_text(case):
    """A case's name, and its input and output where it is plain."""
    if not plain(case):
        return {"name": case["name"], "plain": False}
    return {"name": case["name"], "plain": True, "input": case["in"].decode("gbk"),
            "output": case["out"].decode("gbk")}


def run(command, case):
    """The bytes written, the exit status and what went to standard error."""
    env = {k: v for k, v in os.environ.items() if k != "PRINTF_EXPONENT_DIGITS"}
    env.update(case["env"])
    if not case["to_file"]:
        result = subprocess.run(command, input=case["in"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=TIMEOUT_SECONDS)
        return result.stdout, result.returncode, result.stderr
    with tempfile.TemporaryFile() as file:
        result = subprocess.run(command, input=case["in"], stdout=file,
                                stderr=subprocess.PIPE, env=env, timeout=TIMEOUT_SECONDS)
        file.seek(0)
        return file.read(), result.returncode, result.stderr


def show(data):
    return data.decode("gbk", errors="backslashreplace")


def wine_fault(output, status, want, pause):
    """The name of the Wine fault that this outcome shows, or None: the
    command processor of the pause not started, or the program not started.
    Nothing else may differ."""
    if status == 0 and output + pause == want and pause:
        return "the pause's message missing"
    if status != 0 and output == b"":
        return f"nothing written, exit status {status}"
    return None


def report_flaky(line):
    print(line, flush=True)
    if os.environ.get("QUORVANE_FLAKY_LOG"):
        with open(os.environ["QUORVANE_FLAKY_LOG"], "a", encoding="utf-8") as log:
            log.write(line + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cases")
    parser.add_argument("program", nargs="?")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--platform", choices=["posix", "windows"], default="posix")
    parser.add_argument("--any-pause-message", action="store_true")
    parser.add_argument("--json", action="store_true")
    args = parser.parse_args()
    if args.json:
        print(as_json(args.cases))
        return 0
    if args.program is None:
        parser.error("a program to run, or --json")

    line_break = b"\r\n" if args.platform == "windows" else b"\n"
    command = shlex.split(args.emulator) + [args.program]
    named = {}
    banner, pause, cases = parse(args.cases, args.platform, named)
    # A named text that no case writes would let the tests that wait for it
    # drift from the program.
    unwritten = [name for name, text in named.items()
                 if not any(unescape(text) in case["out"] for case in cases)]
    if unwritten:
        sys.exit(f"{args.cases}: no case writes the texts {', '.join(unwritten)}")

    under_wine = args.platform == "windows" and bool(args.emulator)

    def check(case):
        """What is wrong with one run of the case ("" for nothing), and the
        Wine fault it shows, if that is all that is wrong."""
        try:
            output, status, errors = run(command, case)
        except subprocess.TimeoutExpired:
            return f"timed out after {TIMEOUT_SECONDS} s", None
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
        fault = wine_fault(output, status, want, pause) if problems and under_wine else None
        if fault:
            said = [line for line in show(errors).splitlines() if line.startswith("err:")]
            fault += f" (Wine said: {' / '.join(said)})" if said else ""
        return "; ".join(problems), fault

    def check_again_on_a_wine_fault(case):
        """What is wrong with the case, and what its first try showed when
        only a second try passed."""
        first, fault = check(case)
        if not fault:
            return first, None
        again, _ = check(case)
        if again:
            return f"{again} (and on a first try, {fault}: {first})", None
        return "", fault

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for case, (problem, fault) in zip(cases, pool.map(check_again_on_a_wine_fault, cases)):
            if fault:
                report_flaky(f"flaky {case['name']} (line {case['line']}): passed on a second try under Wine; "
                             f"the first: {fault}")
            if problem:
                failures += 1
                print(f"FAIL {case['name']} (line {case['line']}): {problem}")
            else:
                print(f"ok   {case['name']}")
    print(f"{len(cases) - failures} of {len(cases)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
