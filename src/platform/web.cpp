// The web page (Emscripten). The program runs in the page, which is its
// console: it shows what is written, echoes each typed line and hands it over
// when Enter ends it. Reads and the pause wait for the page without blocking it
// (Asyncify suspends the program until the page's promise settles), so the
// rest of the program reads its input as it does anywhere else.
//
// What the page (or another host) provides, on the module object:
//   quorvaneReadLine()   a promise of the next typed bytes (a line with its
//                        line break, in GBK); an empty array ends the input
//   quorvaneWrite(bytes) shows written bytes (GBK)
//   quorvaneWaitForKey(unread)
//                        a promise settled by one key, true; or false at once
//                        when no one can press a key (input from a file);
//                        unread is what the program left unread of its input
//                        (GBK), for the page to name
//   quorvaneRunEnded()   told once, when the run is over: the pause is
//                        every run's last step
#include <emscripten.h>

#include <algorithm>
#include <climits>

#include "dialogue/catalogue.h"
#include "platform/platform.h"

namespace quorvane::platform {
namespace {

// The page's side, in JavaScript (which clang-format would mangle).
// clang-format off

// Copies up to capacity bytes of the page's input into buffer: what is left
// of the last line the page gave, else the next line, awaited. Returns the
// count; 0 when the input has ended.
EM_ASYNC_JS(int, next_input, (char* buffer, int capacity), {
  if (!Module.quorvanePending || Module.quorvanePending.length === 0) {
    Module.quorvanePending = await Module.quorvaneReadLine();
  }
  const pending = Module.quorvanePending;
  const count = Math.min(capacity, pending.length);
  HEAPU8.set(pending.subarray(0, count), buffer);
  Module.quorvanePending = pending.subarray(count);
  return count;
});

EM_JS(void, show_output, (const char* data, int size), {
  Module.quorvaneWrite(HEAPU8.slice(data, data + size));
});

// The console's unread bytes are all that is left of the page's last line:
// a line of the page (4095 characters, 8191 bytes at most) fits the
// console's buffer whole, so none of it waits in quorvanePending.
EM_ASYNC_JS(int, wait_for_key, (const char* unread, int size), {
  return (await Module.quorvaneWaitForKey(HEAPU8.slice(unread, unread + size))) ? 1 : 0;
});

EM_JS(void, tell_run_ended, (), { Module.quorvaneRunEnded(); });

// clang-format on

// What is written is the console's 512-byte buffer or one of the program's
// own texts: its size always fits the int the JavaScript side takes.
void write_all(const char* data, size_t size) { show_output(data, static_cast<int>(size)); }

}  // namespace

RunSetup::RunSetup() = default;

RunSetup::~RunSetup() = default;

// The JavaScript side counts in an int; fewer bytes than asked is a read
// like any other.
size_t StandardInput::read(char* buffer, size_t capacity) {
  return static_cast<size_t>(
      next_input(buffer, static_cast<int>(std::min<size_t>(capacity, INT_MAX))));
}

void StandardOutput::write(const char* data, size_t size) { write_all(data, size); }

// As on a POSIX terminal: the message, one key, then the line ends. With
// input from a file nothing is awaited and the line stays open. Then the run
// is over, and the page is told so.
void pause(std::string_view unread_input) {
  write_all(catalogue::pause_message.data(), catalogue::pause_message.size());
  // The console's input buffer is 16 KB: its size fits an int.
  if (wait_for_key(unread_input.data(), static_cast<int>(unread_input.size())) != 0)
    write_all("\n", 1);
  tell_run_ended();
}

}  // namespace quorvane::platform
