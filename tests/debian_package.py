#!/usr/bin/env python3
"""Checks the Debian package as a user would meet it, unpacked with dpkg-deb
into a temporary folder:

- the layout: the command in bin/, the program in lib/quorvane/, the manual
  page compressed, the documents in share/doc/quorvane/;
- no dependency, and luit's packages recommended;
- a deposit dialogue piped through the unpacked command gives the exact GBK
  bytes of the transcript;
- in a pseudo-terminal with a UTF-8 locale the command shows the menu as
  readable Chinese, and its exit status is the program's;
- `man -l` renders the page with no warnings, and lintian finds no error.

Usage: debian_package.py PACKAGE.deb
"""
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_command  # noqa: E402
import transcripts  # noqa: E402

FILES = {
    "usr/bin/quorvane",
    "usr/lib/quorvane/quorvane",
    "usr/share/man/man1/quorvane.1.gz",
    "usr/share/doc/quorvane/README.md",
    "usr/share/doc/quorvane/changelog.gz",
    "usr/share/doc/quorvane/copyright",
    "usr/share/lintian/overrides/quorvane",
}
EXECUTABLES = {"usr/bin/quorvane", "usr/lib/quorvane/quorvane"}


def layout(_, root):
    found = {os.path.relpath(os.path.join(folder, name), root)
             for folder, _, names in os.walk(root) for name in names}
    assert found == FILES, f"unexpected layout: {sorted(found ^ FILES)}"
    for path in FILES:
        executable = os.access(os.path.join(root, path), os.X_OK)
        assert executable == (path in EXECUTABLES), f"{path}: wrong mode"


def control_fields(package, _):
    fields = subprocess.run(["dpkg-deb", "-f", package], capture_output=True, text=True,
                            check=True).stdout
    assert "\nDepends:" not in fields and not fields.startswith("Depends:"), fields
    assert "Recommends: x11-utils, xfonts-encodings\n" in fields, fields


def piped_deposit_run(_, root):
    here = os.path.dirname(os.path.abspath(__file__))
    banner, pause, cases = transcripts.parse(os.path.join(here, "transcripts.txt"), "posix")
    case = next(case for case in cases if case["name"] == "deposit total")
    output, status = transcripts.run([os.path.join(root, "usr/bin/quorvane")], case)
    assert output == transcripts.expected_output(banner, pause, case, b"\n"), output
    assert status == 0


def terminal_run(_, root):
    command = [os.path.join(root, "usr/bin/quorvane")]
    for keys, want_status in [(["3\r", "x"], 0), (["\x03"], -signal.SIGINT)]:
        written, status = run_command.run_in_terminal(command, "UTF-8", keys)
        assert run_command.MENU.encode("utf-8") in written, f"the menu is not readable: {written!r}"
        assert status == want_status, f"exit status {status}, not {want_status}"


def manual_page(_, root):
    result = subprocess.run(["man", "--warnings", "-l", os.path.join(root, "usr/share/man/man1/quorvane.1.gz")],
                            capture_output=True, text=True, env={**os.environ, "MANWIDTH": "80"})
    assert result.returncode == 0 and not result.stderr, result.stderr
    assert "HOW ANSWERS ARE READ" in result.stdout


def lintian(package, _):
    result = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, text=True)
    print(result.stdout, end="")
    assert result.returncode == 0, result.stdout + result.stderr


def main():
    package = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        for test in (layout, control_fields, piped_deposit_run, terminal_run, manual_page, lintian):
            test(package, root)
            print(f"ok   {test.__name__}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
