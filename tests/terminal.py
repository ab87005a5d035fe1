"""A program in a pseudo-terminal of its own, as a user at a terminal runs it:
the one terminal driver of the terminal tests (pty_run.py, run_command.py,
debian_package.py, and wine_console.py for Wine's console).

The program starts as a shell at a terminal starts it (see
start_as_a_shell_would). Every byte it writes to the terminal is kept in
`written`; `mark` is where the last expect() matched, so that a test can look
at what came after it.
"""
import os
import pty
import select
import signal
import time


def start_as_a_shell_would():
    """In a child about to exec a program: the signal dispositions a shell at a
    terminal gives it. A test started from a background job or by a CI runner
    may have inherited SIGINT and SIGQUIT ignored, which exec keeps (and the
    program rightly keeps, so Ctrl+C would not end it), and Python ignores
    SIGPIPE."""
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE):
        signal.signal(number, signal.SIG_DFL)


class Ended(AssertionError):
    """Every program on the terminal has ended and closed it."""


class Terminal:
    def __init__(self, command, env=None, ignored=(), argv0=None):
        """Starts command (a list) with env added to the environment and the
        signals in `ignored` ignored, as nohup leaves them; argv0, if given,
        is the name it is started by."""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            start_as_a_shell_would()
            for number in ignored:  # an ignored signal stays ignored across exec
                signal.signal(number, signal.SIG_IGN)
            os.environ.update(env or {})
            os.execvp(command[0], [argv0 or command[0], *command[1:]])
        self.written = b""
        self.mark = 0
        self.status = None

    def read(self, timeout):
        """Adds what comes within timeout seconds to `written`; False when
        nothing came. Raises Ended when the terminal has closed."""
        if not select.select([self.fd], [], [], max(timeout, 0))[0]:
            return False
        try:
            data = os.read(self.fd, 4096)
        except OSError:
            data = b""
        if not data:
            raise Ended("the terminal closed")
        self.written += data
        return True

    def wait_until(self, shows, timeout, what):
        """Reads until shows(written) is true, for up to timeout seconds;
        fails with `what` and what the terminal got."""
        deadline = time.monotonic() + timeout
        while not shows(self.written):
            try:
                if not self.read(deadline - time.monotonic()) and time.monotonic() >= deadline:
                    raise AssertionError(f"{what}; the terminal got {self.written!r}")
            except Ended:
                raise AssertionError(f"{what}: every program ended; the terminal got {self.written!r}")

    def expect(self, wanted, timeout=10.0):
        """Waits until the bytes `wanted` come after the last match."""
        self.wait_until(lambda written: written.find(wanted, self.mark) >= 0, timeout, f"did not see {wanted!r}")
        self.mark = self.written.index(wanted, self.mark) + len(wanted)

    def after_mark(self):
        return self.written[self.mark:]

    def quiet_for(self, seconds):
        """True when nothing comes for this long and the program runs on."""
        try:
            came = self.read(seconds)
        except Ended:
            return False
        return not came and self.running()

    def type(self, data):
        os.write(self.fd, data)

    def running(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status is None

    def exit_status(self, timeout=10.0):
        """Waits for the end, reading all the while, so that the program never
        blocks on a full terminal; what it wrote last is then in `written`."""
        deadline = time.monotonic() + timeout
        while self.running():
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end; the terminal got {self.written!r}")
            try:
                self.read(0.05)
            except Ended:
                time.sleep(0.05)
        try:
            while self.read(0):
                pass
        except Ended:
            pass
        return self.status

    def close(self):
        """Ends the program, if it runs on, by its process id, and the terminal."""
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.status = -signal.SIGKILL
        os.close(self.fd)
