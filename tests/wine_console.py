#!/usr/bin/env python3
"""Runs quorvane.exe under Wine in a pseudo-terminal, as a user at a Windows
console would type at it. Wine's console shows what a program writes in the
console's code page as UTF-8 on the terminal, wrapped in cursor escape
sequences, and hands keys typed as UTF-8 to the program in the console's input
code page. The console starts on code pages 850 (input) and 437 (output), as
on a Western Windows, so the program must switch to 936 itself:

- the banner and every prompt show as readable Chinese before the program
  waits for an answer, and a deposit run answers 11050元;
- "２＋３" typed in UTF-8 reaches the program as GBK and gets the operator
  message;
- the pause waits for a key, and the exit status is 0;
- afterwards the console's code pages are 850 and 437 again, also when Ctrl+C
  at a prompt ends the run.

The program runs under code_pages.exe, which sets the starting code pages,
runs it in the same console and reports the code pages and its exit status
when it has ended, as the command processor would leave them for the next
program.

Usage: wine_console.py QUORVANE_EXE CODE_PAGES_EXE
"""
import os
import pty
import re
import select
import sys
import time

import run_command
import transcripts

# The banner as the transcripts give it, with the project's version.
BANNER = "".join(line.decode("gbk") + "\n" for line in transcripts.parse(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "transcripts.txt"), "windows")[0])
MENU = "纯计算器请按1，计算定期存款利率请按2："
PAUSE = "Press any key to continue... "  # Wine's command processor's own
RESTORED = "after the run: input code page 850, output code page 437"

# Wine takes a while to start a program; the dialogue itself is quick.
START_SECONDS = 60
STEP_SECONDS = 15


def screen(raw):
    """What a terminal shows for the bytes Wine's console wrote, as text: title
    and cursor sequences dropped, a cursor step forward as spaces, and each
    line's CR CR LF or CR LF as one line break."""
    text = raw.decode("utf-8", errors="replace")
    text = re.sub(r"\x1b\][^\x07]*\x07", "", text)
    text = re.sub(r"\x1b\[(\d*)C", lambda step: " " * int(step.group(1) or 1), text)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)
    return re.sub(r"\r+\n", "\n", text)


class WineConsole:
    def __init__(self, quorvane, code_pages):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            run_command.start_as_a_shell_would()
            os.environ.setdefault("WINEDEBUG", "-all")
            os.execvp("wine", ["wine", code_pages, "850", "437", quorvane])
        self.raw = b""
        self.seen = 0  # how much of the screen expect() has passed

    def screen(self):
        return screen(self.raw)

    def expect(self, text, timeout=STEP_SECONDS):
        """Waits until `text` appears on the screen after what was seen before."""
        deadline = time.monotonic() + timeout
        while (found := self.screen().find(text, self.seen)) < 0:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"did not see {text!r}; the screen:\n{self.screen()}")
            try:
                self.raw += os.read(self.fd, 4096)
            except OSError:  # every program on the terminal has ended
                raise AssertionError(f"ended before {text!r}; the screen:\n{self.screen()}")
        self.seen = found + len(text)

    def still_waiting(self, seconds=0.5):
        """True when nothing more shows for a while and the run goes on."""
        before = self.screen()
        if select.select([self.fd], [], [], seconds)[0]:
            self.raw += os.read(self.fd, 4096)
        return self.screen() == before and os.waitpid(self.pid, os.WNOHANG) == (0, 0)

    def type(self, text):
        os.write(self.fd, text.encode("utf-8"))

    def answer(self, prompt, text):
        self.expect(prompt)
        assert self.still_waiting(), f"did not wait for an answer after {prompt!r}"
        self.type(text)

    def exit_status(self, timeout=STEP_SECONDS):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            if select.select([self.fd], [], [], 0.05)[0]:  # never let the console block
                try:
                    self.raw += os.read(self.fd, 4096)
                except OSError:
                    pass
        raise AssertionError("Wine did not end")


def pause_then_restored(console):
    console.expect(PAUSE)
    assert console.still_waiting(), "the pause did not wait for a key"
    console.type("x")
    console.expect(RESTORED + ", exit status 0x0")
    assert console.exit_status() == 0


def deposit_run(quorvane, code_pages):
    console = WineConsole(quorvane, code_pages)
    console.expect(BANNER, timeout=START_SECONDS)
    for prompt, answer in [(MENU, "2"),
                           ("计算后加本金请按1，计算后不加本金请按2：", "1"),
                           ("请输入本金：", "10000"),
                           ("请输入利率（单位：%）：", "3.5"),
                           ("请输入存期（单位：年）：", "3")]:
        console.answer(prompt, answer + "\r")
    console.expect("加本金，你可以得到：11050元\n")
    pause_then_restored(console)
    shown = console.screen()
    expected = (BANNER + MENU + "2\n"
                "计算后加本金请按1，计算后不加本金请按2：1\n"
                "请输入本金：10000\n\n"
                "请输入利率（单位：%）：3.5\n\n"
                "请输入存期（单位：年）：3\n"
                "加本金，你可以得到：11050元\n" + PAUSE)
    assert expected in shown, f"the screen differs:\n{shown}"
    print(shown[shown.index(BANNER):])
    return console


def full_width_plus(quorvane, code_pages):
    console = WineConsole(quorvane, code_pages)
    console.expect(BANNER, timeout=START_SECONDS)
    console.answer(MENU, "1\r")
    console.answer("纯计算器功能暂时仅支持两数进行四则运算（+-*/）：", "２＋３\r")
    console.expect("２＋３\n请输入+-*/里的一个\n")
    pause_then_restored(console)
    return console


def ctrl_c_at_a_prompt(quorvane, code_pages):
    console = WineConsole(quorvane, code_pages)
    console.expect(BANNER, timeout=START_SECONDS)
    console.answer(MENU, "\x03")
    console.expect(RESTORED)
    assert PAUSE not in console.screen(), "the run went on to the pause"
    assert console.exit_status() == 0
    return console


def main():
    quorvane, code_pages = sys.argv[1:3]
    for test in (deposit_run, full_width_plus, ctrl_c_at_a_prompt):
        console = test(quorvane, code_pages)
        # code_pages.exe's second start of the program, after Wine failed to
        # start it.
        for line in console.screen().splitlines():
            if line.startswith("flaky: "):
                transcripts.report_flaky(f"flaky {test.__name__}: {line.removeprefix('flaky: ')}")
        print(f"ok   {test.__name__}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
