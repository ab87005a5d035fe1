#!/usr/bin/env python3
"""Runs the program in a real pseudo-terminal, as a user would:

- each prompt is on the screen before the program waits for its answer;
- at the end the pause waits, with the terminal in non-canonical no-echo mode,
  until one key (no Enter) is pressed; Ctrl+C counts as a key; it waits also
  when the terminal was left with `stty min 0`;
- after the key the pause ends its line and nothing more is written;
- the terminal's mode is restored and the exit status is 0; SIGTERM or SIGHUP
  during the pause also restores the mode before the program ends, but a
  SIGHUP that was ignored when the program started (under nohup) stays
  ignored: the pause waits on for its key;
- the pause takes the whole key and what was typed ahead: a shell reading the
  terminal after the program finds nothing left.

Usage: pty_run.py COMMAND...  (the program, behind its emulator if any)
"""
import os
import signal
import sys
import termios
import time

import terminal
import transcripts

TEXTS = transcripts.texts()
MENU = TEXTS["menu"].encode("gbk")
PAUSE_MESSAGE = transcripts.parse(transcripts.TRANSCRIPTS, "posix")[1]


# What a shell's line editor does after the program: reads the terminal, key
# by key, and reports what it found within a short wait.
LEFTOVER_READER = """
import os, select, sys, termios
modes = termios.tcgetattr(0)
modes[3] &= ~(termios.ICANON | termios.ECHO)
termios.tcsetattr(0, termios.TCSANOW, modes)  # not TCSAFLUSH, which would discard the input
left = b""
while select.select([0], [], [], 0.5)[0]:
    left += os.read(0, 1024)
sys.stdout.write("left for the shell: %r;" % left)
"""


class Session(terminal.Terminal):
    """The program in a terminal, which a shell reads after it when
    then_shell is set; texts are given and typed as GBK."""

    def __init__(self, program, then_shell=False, ignored=()):
        if then_shell:
            program = ["/bin/sh", "-c", 'python=$1 reader=$2; shift 2; "$@"; exec "$python" -c "$reader"',
                       "sh", sys.executable, LEFTOVER_READER, *program]
        super().__init__(program, ignored=ignored)

    def expect(self, text, timeout=10.0):
        super().expect(text.encode("gbk") if isinstance(text, str) else text, timeout)

    def type(self, text):
        super().type(text.encode("gbk"))

    def local_modes(self):
        return termios.tcgetattr(self.fd)[3]

    def wait_for_key_mode(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.local_modes() & (termios.ICANON | termios.ECHO):
            if time.monotonic() > deadline:
                raise AssertionError("the pause did not switch the terminal to key mode")
            time.sleep(0.01)


def pause_then(session, key, at_the_pause=lambda session: None):
    session.expect(PAUSE_MESSAGE)
    session.wait_for_key_mode()
    at_the_pause(session)
    assert session.quiet_for(0.2), "the pause did not wait for a key"
    session.type(key)
    status = session.exit_status()
    assert status == 0, f"exit status {status}"
    assert session.after_mark() == b"\r\n", f"after the key: {session.after_mark()!r}, not one line break"
    modes = session.local_modes()
    assert modes & termios.ICANON and modes & termios.ECHO, "terminal mode not restored"


def deposit_run(program):
    session = Session(program)
    original = session.local_modes()
    for prompt, answer in transcripts.deposit_dialogue():
        session.expect(prompt)
        assert session.quiet_for(0.05), f"did not wait for an answer after {prompt}"
        session.type(answer + "\n")
    session.expect(TEXTS["total"])
    pause_then(session, "x")
    assert session.local_modes() == original, "terminal mode differs after the run"


def ctrl_c_is_a_key(program):
    session = Session(program)
    session.expect(MENU)
    session.type("3\n")
    pause_then(session, "\x03")


def waits_with_min_zero(program):
    session = Session(program)
    modes = termios.tcgetattr(session.fd)
    modes[6][termios.VMIN] = 0  # a key read would return at once with no key
    termios.tcsetattr(session.fd, termios.TCSANOW, modes)
    session.expect(MENU)
    session.type("3\n")
    pause_then(session, "x")


def nothing_left_for_the_shell(program):
    # An arrow key, a GBK character, and a key with a line typed fast behind
    # it, each arriving at the pause in one piece.
    for key in ("\x1b[A", "中", "xecho LEAKED\n"):
        session = Session(program, then_shell=True)
        session.expect(MENU)
        session.type("3\n")
        session.expect(PAUSE_MESSAGE)
        session.wait_for_key_mode()
        session.type(key)
        session.expect("left for the shell: ")
        session.exit_status()
        assert session.after_mark().startswith(b"b'';"), f"typed {key!r}, then {session.after_mark()!r}"


def ending_signal_restores_the_mode(program):
    for ending in (signal.SIGTERM, signal.SIGHUP):
        session = Session(program)
        session.expect(MENU)
        session.type("3\n")
        session.expect(PAUSE_MESSAGE)
        session.wait_for_key_mode()
        os.kill(session.pid, ending)
        status = session.exit_status()
        assert status == -ending, f"{ending.name}: exit status {status}"
        modes = session.local_modes()
        assert modes & termios.ICANON and modes & termios.ECHO, f"{ending.name}: mode not restored"


def ignored_hang_up_stays_ignored(program):
    session = Session(program, ignored=(signal.SIGHUP,))
    session.expect(MENU)
    session.type("3\n")
    pause_then(session, "x", lambda session: os.kill(session.pid, signal.SIGHUP))


def main():
    program = sys.argv[1:]
    for test in (deposit_run, ctrl_c_is_a_key, waits_with_min_zero, nothing_left_for_the_shell,
                 ending_signal_restores_the_mode, ignored_hang_up_stays_ignored):
        test(program)
        print(f"ok   {test.__name__}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
