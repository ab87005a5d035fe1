#!/usr/bin/env python3
"""The README's run command, started in a pseudo-terminal as a user would:

- on a UTF-8 terminal the program runs under luit and its menu reads as UTF-8;
  on an ASCII terminal it runs directly and writes GBK;
- the exit status is the same both ways: 0 for a whole run, death by SIGINT
  for Ctrl+C at the menu, and any other status a program returns (shown with a
  stand-in program that exits with 3);
- its build is the program alone: configuring it looks for none of the test
  tools. It is made from scratch in BUILD_DIR, not in the source tree.

Without luit the test is skipped (exit status 77), unless
QUORVANE_REQUIRE_ALL=1 makes that a failure.

Usage: run_command.py SOURCE_DIR BUILD_DIR
"""
import os
import shutil
import signal
import sys
import tempfile

import terminal
import transcripts

MENU = transcripts.texts()["menu"]
TERMINALS = {"UTF-8": ("C.UTF-8", "utf-8"), "ASCII": ("C", "gbk")}


def run_in_terminal(command, charset, keys=(), env=None, timeout=120):
    """Runs the command in a new pseudo-terminal whose locale uses the
    charset, types the keys one by one once `MENU` (in the expected encoding)
    has shown, each after the program has had a moment for the one before,
    and returns what it wrote and its exit status."""
    locale, encoding = TERMINALS[charset]
    session = terminal.Terminal(command, env={**(env or {}), "LC_ALL": locale})
    try:
        if keys:
            session.expect(MENU.encode(encoding), timeout)
        for key in keys:
            session.quiet_for(0.2)
            session.type(key.encode())
        return session.written, session.exit_status(timeout)
    finally:
        session.close()


def check_both_terminals(run_command, keys, want_status):
    for charset, (_, encoding) in TERMINALS.items():
        written, status = run_in_terminal(run_command, charset, keys)
        assert MENU.encode(encoding) in written, f"{charset}: the menu is not in {encoding}: {written!r}"
        assert status == want_status, f"{charset}: exit status {status}, not {want_status}"


def whole_run(run_command, _):
    check_both_terminals(run_command, ["3\r", "x"], 0)


def ctrl_c_at_the_menu(run_command, _):
    check_both_terminals(run_command, ["\x03"], -signal.SIGINT)


def any_status_passes_through(_, launcher):
    with tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False) as program:
        program.write("#!/bin/sh\nexit 3\n")
    os.chmod(program.name, 0o755)
    try:
        for charset in TERMINALS:
            _, status = run_in_terminal([launcher], charset, env={"QUORVANE_PROGRAM": program.name})
            assert status == 3, f"{charset}: exit status {status}, not 3"
    finally:
        os.unlink(program.name)


def builds_the_program_alone(run_command, _):
    cache = os.path.join(os.environ["QUORVANE_RUN_BUILD"], "CMakeCache.txt")
    with open(cache, encoding="utf-8") as file:
        looked_for = [line for line in file
                      if line.startswith(("GTest", "GTEST", "benchmark_DIR", "Python3_"))]
    assert not looked_for, f"the run build looked for test tools: {looked_for}"


def main():
    if not (shutil.which("luit") and os.path.isdir("/usr/share/fonts/X11/encodings")):
        print("luit is missing (scripts/packages.sh install release adds it)")
        return 1 if os.environ.get("QUORVANE_REQUIRE_ALL") == "1" else 77
    source = os.path.abspath(sys.argv[1])
    # The run command builds where this names, from scratch; every run below inherits it.
    os.environ["QUORVANE_RUN_BUILD"] = os.path.abspath(sys.argv[2])
    shutil.rmtree(os.environ["QUORVANE_RUN_BUILD"], ignore_errors=True)
    run_command = [os.path.join(source, "scripts", "run.sh")]
    # The launcher that the run command's build generated (the first test builds it).
    launcher = os.path.join(os.environ["QUORVANE_RUN_BUILD"], "launcher", "quorvane")
    for test in (whole_run, ctrl_c_at_the_menu, any_status_passes_through,
                 builds_the_program_alone):
        test(run_command, launcher)
        print(f"ok   {test.__name__}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
