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
import re
import sys

import terminal
import transcripts

TEXTS = transcripts.texts()
# The banner as the transcripts give it, with the project's version.
BANNER = "".join(line.decode("gbk") + "\n" for line in transcripts.parse(transcripts.TRANSCRIPTS, "windows")[0])
MENU = TEXTS["menu"]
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


class WineConsole(terminal.Terminal):
    """quorvane.exe under code_pages.exe in Wine's console; texts are read
    from the screen and typed as UTF-8."""

    def __init__(self, quorvane, code_pages):
        super().__init__(["wine", code_pages, "850", "437", quorvane],
                         env={"WINEDEBUG": os.environ.get("WINEDEBUG", "-all")})
        self.seen = 0  # how much of the screen expect() has passed

    def screen(self):
        return screen(self.written)

    def expect(self, text, timeout=STEP_SECONDS):
        """Waits until `text` appears on the screen after what was seen before."""
        self.wait_until(lambda written: screen(written).find(text, self.seen) >= 0, timeout,
                        f"did not see {text!r}")
        self.seen = self.screen().index(text, self.seen) + len(text)

    def still_waiting(self, seconds=0.5):
        """True when nothing more shows for a while and the run goes on."""
        before = self.screen()
        return self.quiet_for(seconds) or (self.screen() == before and self.running())

    def type(self, text):
        super().type(text.encode("utf-8"))

    def answer(self, prompt, text):
        self.expect(prompt)
        assert self.still_waiting(), f"did not wait for an answer after {prompt!r}"
        self.type(text)

    def exit_status(self, timeout=STEP_SECONDS):
        return super().exit_status(timeout)


def pause_then_restored(console):
    console.expect(PAUSE)
    assert console.still_waiting(), "the pause did not wait for a key"
    console.type("x")
    console.expect(RESTORED + ", exit status 0x0")
    assert console.exit_status() == 0


def deposit_run(quorvane, code_pages):
    console = WineConsole(quorvane, code_pages)
    console.expect(BANNER, timeout=START_SECONDS)
    dialogue = transcripts.deposit_dialogue()
    for prompt, answer in dialogue:
        console.answer(prompt, answer + "\r")
    console.expect(TEXTS["total"] + "\n")
    pause_then_restored(console)
    shown = console.screen()
    # The screen shows each answer after its prompt, and an empty line after
    # the principal's and the rate's, the program's line breaks.
    typed = "".join(f"{prompt}{answer}\n" + ("\n" if prompt in (TEXTS["principal"], TEXTS["rate"]) else "")
                    for prompt, answer in dialogue)
    expected = BANNER + typed + TEXTS["total"] + "\n" + PAUSE
    assert expected in shown, f"the screen differs:\n{shown}"
    print(shown[shown.index(BANNER):])
    return console


def full_width_plus(quorvane, code_pages):
    console = WineConsole(quorvane, code_pages)
    console.expect(BANNER, timeout=START_SECONDS)
    console.answer(MENU, "1\r")
    console.answer(TEXTS["calculator"], "２＋３\r")
    console.expect(f"２＋３\n{TEXTS['operator error']}\n")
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
