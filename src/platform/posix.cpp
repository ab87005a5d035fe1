// POSIX stand-ins: raw file descriptors 0 and 1, and an in-process pause that
// reads one key from the terminal in non-canonical, no-echo mode.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "dialogue/catalogue.h"
#include "platform/platform.h"

namespace quorvane::platform {
namespace {

void write_all(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // errors are not reported
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// The terminal mode to put back if a signal ends the process mid-pause.
termios saved_mode;
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
constexpr size_t kEndingSignalCount = std::size(kEndingSignals);

// A disposition that runs handler (or SIG_DFL, SIG_IGN) with no signal
// blocked but the one it handles.
struct sigaction action_of(void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return action;
}

// Puts the terminal back, then ends the process by the same signal, as it
// would have ended without the handler. Uses only async-signal-safe calls.
void restore_and_reraise(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  const struct sigaction default_action = action_of(SIG_DFL);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
}

// Installs restore_and_reraise for each ending signal that is not ignored: a
// signal ignored when the program started (under nohup, say) stays ignored.
// Keeps every signal's previous disposition in previous.
void install_ending_handlers(struct sigaction (&previous)[kEndingSignalCount]) {
  struct sigaction action = action_of(restore_and_reraise);
  // One handler at a time: a second signal waits until the first has acted.
  for (const int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  for (size_t i = 0; i < kEndingSignalCount; ++i) {
    sigaction(kEndingSignals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void restore_ending_handlers(const struct sigaction (&previous)[kEndingSignalCount]) {
  for (size_t i = 0; i < kEndingSignalCount; ++i)
    sigaction(kEndingSignals[i], &previous[i], nullptr);
}

// Waits for one byte with the terminal in non-canonical, no-echo mode, with
// signal keys off so that Ctrl+C is a key like any other. Then discards what
// else the terminal holds: the rest of a key that sends several bytes (an
// arrow's escape sequence, a GBK character) and anything typed ahead would
// otherwise reach the shell once the program ends.
void wait_for_key() {
  if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  termios key_mode = saved_mode;
  key_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  key_mode.c_cc[VMIN] = 1;
  key_mode.c_cc[VTIME] = 0;
  struct sigaction previous[kEndingSignalCount];
  install_ending_handlers(previous);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &key_mode) == 0) {
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
  restore_ending_handlers(previous);
  write_all("\n", 1);
}

}  // namespace

RunSetup::RunSetup() {
  const struct sigaction ignore = action_of(SIG_IGN);
  sigaction(SIGPIPE, &ignore, nullptr);
}

RunSetup::~RunSetup() = default;

size_t StandardInput::read(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;  // an unreadable input reads as ended
  }
}

void StandardOutput::write(const char* data, size_t size) { write_all(data, size); }

void pause(std::string_view /*unread_input*/) {
  write_all(catalogue::pause_message.data(), catalogue::pause_message.size());
  if (isatty(STDIN_FILENO)) wait_for_key();
}

}  // namespace quorvane::platform
