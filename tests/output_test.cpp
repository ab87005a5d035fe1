// Writing out: the console's buffer passes every byte on in order, and the
// POSIX standard output delivers all of a write that the kernel takes a piece
// at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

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

// Standard output on one end of a socket pair whose other end is read a
// little at a time, with a timer signal interrupting the writer over and
// over: the kernel takes each write in pieces.
class ShortWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
    const int small = 4096;
    setsockopt(ends_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    saved_stdout_ = dup(STDOUT_FILENO);
    dup2(ends_[0], STDOUT_FILENO);

    struct sigaction interrupt = {};
    interrupt.sa_handler = [](int) {};  // no SA_RESTART: a write returns short
    sigaction(SIGALRM, &interrupt, &saved_action_);
    const itimerval every_millisecond = {{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_millisecond, nullptr);
  }

  void TearDown() override {
    const itimerval stop = {};
    setitimer(ITIMER_REAL, &stop, nullptr);
    sigaction(SIGALRM, &saved_action_, nullptr);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
    close(ends_[1]);
  }

  // Reads until the writing end closes, 512 bytes at a time with pauses.
  std::string read_slowly() {
    std::string got;
    char piece[512];
    for (;;) {
      const ssize_t size = read(ends_[1], piece, sizeof piece);
      if (size < 0 && errno == EINTR) continue;
      if (size <= 0) return got;
      got.append(piece, static_cast<size_t>(size));
      usleep(100);
    }
  }

  int ends_[2] = {-1, -1};
  int saved_stdout_ = -1;
  struct sigaction saved_action_ = {};
};

TEST_F(ShortWrites, StandardOutputDeliversEveryByteInOrder) {
  const std::string bytes = numbered_bytes(1 << 20);
  std::string received;

  // The reader must not take the timer's signals: block them while it starts.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  std::thread reader([&] { received = read_slowly(); });
  pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

  platform::StandardOutput output;
  output.write(bytes.data(), bytes.size());
  dup2(saved_stdout_, STDOUT_FILENO);  // the reader sees the end once both copies close
  close(ends_[0]);
  reader.join();
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes) << "the bytes arrived changed or out of order";
}

}  // namespace
}  // namespace quorvane
