// Writing out: the console's buffer passes every byte on in order, and the
// POSIX standard output delivers all of a write that the kernel takes a piece
// at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dialogue/console.h"
#include "platform/platform.h"
#include "support/memory_streams.h"

namespace quorvane {
namespace {

using testing::MemorySink;
using testing::MemorySource;

// A pattern that shows a lost, repeated or reordered piece.
std::string numbered_bytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return bytes;
}

TEST(ConsoleOutput, ManyTextsBeforeALineBreakKeepTheirOrder) {
  MemorySource source("");
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string text = "text " + std::to_string(i) + ";";
    console.write_text(text);
    expected += text;
  }
  console.end_line();
  EXPECT_EQ(sink.text, expected + "\n");
}

TEST(ConsoleOutput, TextLongerThanTheBufferKeepsItsPlace) {
  MemorySource source("");
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  const std::string long_text = numbered_bytes(5000);

  console.write_text("before");
  console.write_text(long_text);
  console.write_text("after");
  console.end_line();
  EXPECT_EQ(sink.text, "before" + long_text + "after\n");
}

// Texts of every length from none to over a kilobyte, each after a short one,
// come out whole and in order (and, under the sanitizers, with no byte
// stored out of place on the way).
TEST(ConsoleOutput, TextsOfEveryLengthAfterAShortOneKeepTheirBytes) {
  for (const size_t before : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
    for (size_t length = 0; length <= 1100; ++length) {
      MemorySource source("");
      MemorySink sink;
      Console console(source, sink, ExponentDigits::three);
      const std::string first = numbered_bytes(before);
      const std::string text = numbered_bytes(length);
      console.write_text(first);
      console.write_text(text);
      console.end_line();
      ASSERT_EQ(sink.text, first + text + "\n") << before << " then " << length;
    }
  }
}

// Standard output on one end of a socket pair whose other end a child process
// reads a little at a time, with a timer signal interrupting the writer over
// and over: the kernel takes each write in pieces. The reader is a process,
// not a thread, so that the writer's signals never reach it (a child inherits
// no timer) and nothing is joined: QEMU's i386 user mode returns from a
// signal handler with the thread pointer of the newest thread, and a join
// then fails as the thread joining itself.
class ShortWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
    const int small = 4096;
    setsockopt(ends_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    saved_stdout_ = dup(STDOUT_FILENO);
    ASSERT_GE(saved_stdout_, 0);
  }

  void TearDown() override {
    const itimerval stop = {};
    setitimer(ITIMER_REAL, &stop, nullptr);
    if (interrupting_) sigaction(SIGALRM, &saved_action_, nullptr);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
    close(ends_[0]);
    close(ends_[1]);
  }

  // Signals the writer every millisecond, without SA_RESTART: an interrupted
  // write returns short.
  void interrupt_every_millisecond() {
    struct sigaction interrupt = {};
    interrupt.sa_handler = [](int) {};
    sigaction(SIGALRM, &interrupt, &saved_action_);
    interrupting_ = true;
    const itimerval every_millisecond = {{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_millisecond, nullptr);
  }

  int ends_[2] = {-1, -1};
  int saved_stdout_ = -1;
  bool interrupting_ = false;
  struct sigaction saved_action_ = {};
};

// What the reading child finds, as its exit status.
enum Delivery { kInOrder = 0, kChanged = 1, kTooFew = 2, kTooMany = 3 };

// Reads from fd until its writing end closes, 512 bytes at a time with
// pauses, comparing each piece with where it belongs in expected.
Delivery read_slowly(int fd, const std::string& expected) {
  size_t offset = 0;
  char piece[512];
  for (;;) {
    const ssize_t size = read(fd, piece, sizeof piece);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) return offset == expected.size() ? kInOrder : kTooFew;
    const auto got = static_cast<size_t>(size);
    if (got > expected.size() - offset) return kTooMany;
    if (expected.compare(offset, got, piece, got) != 0) return kChanged;
    offset += got;
    usleep(100);
  }
}

TEST_F(ShortWrites, StandardOutputDeliversEveryByteInOrder) {
  const std::string bytes = numbered_bytes(1 << 20);
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(ends_[0]);
    _exit(read_slowly(ends_[1], bytes));
  }
  close(ends_[1]);
  ends_[1] = -1;

  ASSERT_EQ(dup2(ends_[0], STDOUT_FILENO), STDOUT_FILENO);
  interrupt_every_millisecond();
  platform::StandardOutput output;
  output.write(bytes.data(), bytes.size());
  // The reader sees the end once both copies of the writing end close.
  dup2(saved_stdout_, STDOUT_FILENO);
  close(ends_[0]);
  ends_[0] = -1;

  int status = 0;
  while (waitpid(reader, &status, 0) < 0) ASSERT_EQ(errno, EINTR);
  ASSERT_TRUE(WIFEXITED(status)) << "the reader ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kInOrder)
      << "1: bytes arrived changed or out of order; 2: too few arrived; 3: too many arrived";
}

}  // namespace
}  // namespace quorvane
