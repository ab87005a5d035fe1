#!/usr/bin/env python3
"""Checks the Debian package as a user would meet it, unpacked with dpkg-deb
into a temporary folder:

- the layout: the command in bin/, the program in libexec/quorvane/, the manual
  page compressed, the documents in share/doc/quorvane/;
- the C library its only dependency, and luit's packages recommended;
- the packaged program stripped, while the build's keeps its symbols for a
  debugger;
- a deposit dialogue piped through the unpacked command gives the exact GBK
  bytes of the transcript, also when the command is started through a symlink
  in another folder;
- in a pseudo-terminal with a UTF-8 locale the command shows the menu as
  readable Chinese, and its exit status is the program's; closing the
  terminal at the menu leaves no file in $TMPDIR; without luit it names the
  package that has luit on this release;
- `man -l` renders the page with no warnings, and lintian finds no error;
- an install from source (`cmake --install --strip` of the same build) has the
  same files, and the uninstall target removes them all.

The test command then builds the package again, from sources without git's
history, and compares the bytes.

A cross build's package is checked the same way, its program run under the
emulator: once the files are checked, a script in the program's place starts
the program under the emulator, so the launcher and all around it are as
installed.

Usage: debian_package.py PACKAGE.deb BUILD_DIR [--emulator COMMAND]
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_command  # noqa: E402
import terminal  # noqa: E402
import transcripts  # noqa: E402

FILES = {
    "usr/bin/quorvane",
    "usr/libexec/quorvane/quorvane",
    "usr/share/man/man1/quorvane.1.gz",
    "usr/share/doc/quorvane/README.md",
    "usr/share/doc/quorvane/changelog.gz",
    "usr/share/doc/quorvane/copyright",
}
EXECUTABLES = {"usr/bin/quorvane", "usr/libexec/quorvane/quorvane"}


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
    depends = [line for line in fields.splitlines() if line.startswith("Depends:")]
    assert len(depends) == 1 and re.fullmatch(r"Depends: libc6 \(>= [0-9.]+\)", depends[0]), fields
    assert "Recommends: x11-utils (<< 7.7+6) | luit, xfonts-encodings\n" in fields, fields


def has_symbols(program):
    sections = subprocess.run(["readelf", "-S", "-W", program], capture_output=True, text=True,
                              check=True).stdout
    return " .symtab " in sections


def stripped(_, root):
    assert not has_symbols(os.path.join(root, "usr/libexec/quorvane/quorvane")), "packaged unstripped"


def deposit_run_gives_transcript(command):
    here = os.path.dirname(os.path.abspath(__file__))
    banner, pause, cases = transcripts.parse(os.path.join(here, "transcripts.txt"), "posix")
    case = next(case for case in cases if case["name"] == "deposit total")
    output, status, _ = transcripts.run([command], case)
    assert output == transcripts.expected_output(banner, pause, case, b"\n"), output
    assert status == 0


def piped_deposit_run(_, root):
    deposit_run_gives_transcript(os.path.join(root, "usr/bin/quorvane"))


def through_a_symlink(_, root):
    with tempfile.TemporaryDirectory() as home:
        link = os.path.join(home, "quorvane")
        os.symlink(os.path.join(root, "usr/bin/quorvane"), link)
        deposit_run_gives_transcript(link)


def command_in_terminal(root, **env):
    """The unpacked command, started by its name in a new pseudo-terminal with
    a UTF-8 locale and the given environment."""
    return terminal.Terminal([os.path.join(root, "usr/bin/quorvane")], env={"LC_ALL": "C.UTF-8", **env},
                             argv0="quorvane")


def hang_up_leaves_no_file(_, root):
    with tempfile.TemporaryDirectory() as temporary:
        session = command_in_terminal(root, TMPDIR=temporary)
        session.expect(run_command.MENU.encode("utf-8"), timeout=30)
        deadline = time.monotonic() + 30
        os.close(session.fd)  # the terminal closes: a hang-up
        while session.running():
            assert time.monotonic() < deadline, "the command did not end on a hang-up"
            time.sleep(0.05)
        time.sleep(0.5)  # luit and the program end after the launcher
        assert os.listdir(temporary) == [], f"left in $TMPDIR: {os.listdir(temporary)}"


def terminal_run(_, root):
    command = [os.path.join(root, "usr/bin/quorvane")]
    for keys, want_status in [(["3\r", "x"], 0), (["\x03"], -signal.SIGINT)]:
        written, status = run_command.run_in_terminal(command, "UTF-8", keys)
        assert run_command.MENU.encode("utf-8") in written, f"the menu is not readable: {written!r}"
        assert status == want_status, f"exit status {status}, not {want_status}"


def luit_hint_names_its_package(_, root):
    """Without luit, the command on a UTF-8 terminal names the Debian package
    that has luit on this release: its own since Debian 13, x11-utils before."""
    # "PACKAGE: /usr/bin/luit", after any lines on the diversion that Debian
    # 13's luit makes of x11-utils' old file.
    found = subprocess.run(["dpkg", "-S", shutil.which("luit")], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    owner = next(line for line in found if not line.startswith("diversion ")).partition(":")[0]
    with tempfile.TemporaryDirectory() as tools:
        # What the launcher runs, luit left out.
        for tool in ("readlink", "dirname", "locale", "apt-cache", "sed", "dpkg"):
            os.symlink(shutil.which(tool), os.path.join(tools, tool))
        session = command_in_terminal(root, PATH=tools)
        try:
            session.expect(b"xfonts-encodings).", timeout=30)
        finally:
            session.close()
    hint = f"install the Debian packages {owner} and xfonts-encodings (as root: apt-get install {owner} "
    assert hint.encode() in session.written, f"no hint naming {owner}: {session.written!r}"


def manual_page(_, root):
    result = subprocess.run(["man", "--warnings", "-l", os.path.join(root, "usr/share/man/man1/quorvane.1.gz")],
                            capture_output=True, text=True, env={**os.environ, "MANWIDTH": "80"})
    assert result.returncode == 0 and not result.stderr, result.stderr
    assert "HOW ANSWERS ARE READ" in result.stdout


def lintian(package, _):
    result = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, text=True)
    print(result.stdout, end="")
    assert result.returncode == 0, result.stdout + result.stderr


def source_install(build):
    with tempfile.TemporaryDirectory() as prefix:
        assert has_symbols(os.path.join(build, "quorvane")), "the build's program has no symbols"
        subprocess.run(["cmake", "--install", build, "--strip", "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        found = {os.path.relpath(os.path.join(folder, name), prefix)
                 for folder, _, names in os.walk(prefix) for name in names}
        wanted = {path.removeprefix("usr/") for path in FILES}
        assert not has_symbols(os.path.join(prefix, "libexec/quorvane/quorvane")), "installed unstripped"
        assert found == wanted, f"unexpected source install: {sorted(found ^ wanted)}"
        subprocess.run(["cmake", "--build", build, "--target", "uninstall"], check=True,
                       stdout=subprocess.DEVNULL)
        left = [os.path.relpath(os.path.join(folder, name), prefix)
                for folder, folders, names in os.walk(prefix) for name in names + folders
                if "quorvane" in name]
        assert not left, f"left after uninstalling: {left}"


def run_under_emulator(root, emulator):
    """Puts a script in the unpacked program's place that runs the program
    under the emulator."""
    program = os.path.join(root, "usr/libexec/quorvane/quorvane")
    os.rename(program, program + ".target")
    with open(program, "w") as script:
        script.write(f'#!/bin/sh\nexec {shlex.join(emulator)} "$0.target" "$@"\n')
    os.chmod(program, 0o755)


def main():
    package = os.path.abspath(sys.argv[1])
    build = sys.argv[2]
    emulator = shlex.split(sys.argv[4]) if sys.argv[3:4] == ["--emulator"] else []
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", package, root], check=True)
        for test in (layout, control_fields, stripped, lintian):
            test(package, root)
            print(f"ok   {test.__name__}")
        if emulator:
            run_under_emulator(root, emulator)
        for test in (piped_deposit_run, through_a_symlink, terminal_run, hang_up_leaves_no_file,
                     luit_hint_names_its_package, manual_page):
            test(package, root)
            print(f"ok   {test.__name__}")
    source_install(build)
    print("ok   source_install")
    return 0


if __name__ == "__main__":
    sys.exit(main())
