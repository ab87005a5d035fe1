// Windows: the runtime's descriptors 0 and 1 in text mode, so a line break
// goes out as CR LF and a typed CR LF reads as a line break; the pause is the
// command processor's own.
#include <io.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "dialogue/catalogue.h"
#include "platform/platform.h"

namespace quorvane::platform {
namespace {

// _read and _write take an unsigned int count.
unsigned int clamp_count(size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
}

}  // namespace

// A console program has no SIGPIPE; a write to a closed pipe just fails.
void prepare_process() {}

size_t StandardInput::read(char* buffer, size_t capacity) {
  const int got = ::_read(0, buffer, clamp_count(capacity));
  return got > 0 ? static_cast<size_t>(got) : 0;  // an unreadable input reads as ended
}

void StandardOutput::write(const char* data, size_t size) {
  while (size > 0) {
    const int written = ::_write(1, data, clamp_count(size));
    if (written <= 0) return;  // errors are not reported
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void pause() {
  // The command processor writes its own message and waits for one key; its
  // result says nothing the run could act on.
  (void)std::system(std::string(catalogue::command_pause).c_str());
}

}  // namespace quorvane::platform
