// What differs between Windows, POSIX and the web page: the standard streams
// as raw bytes, process set-up, and the pause that ends every run.
#pragma once

#include <cstddef>
#include <string_view>

#include "byte_stream.h"

namespace quorvane::platform {

// Set up before anything is written and undone when the run ends. A closed
// output pipe must not end the process, since write errors are ignored; a
// Windows console is switched to code page 936 for the run and put back.
class RunSetup {
 public:
  RunSetup();
  // Empty on POSIX and the web; on Windows it puts the console's code pages
  // back.
  ~RunSetup();  // NOLINT(performance-trivially-destructible)
  RunSetup(const RunSetup&) = delete;
  RunSetup& operator=(const RunSetup&) = delete;
};

// Standard input, unbuffered here; the console buffers.
class StandardInput final : public ByteSource {
 public:
  size_t read(char* buffer, size_t capacity) override;
};

// Standard output; a line break goes out as the platform's line break.
class StandardOutput final : public ByteSink {
 public:
  void write(const char* data, size_t size) override;
};

// Shows a message asking for a key press and waits for one key when a user
// can press one. Whatever happens, it returns, and the run is over: on the web
// the page is told so. unread_input is what the dialogue left unread of the
// input: the web page names it, since the program says nothing of an answer
// read only in part; a console shows it as typed.
void pause(std::string_view unread_input);

}  // namespace quorvane::platform
