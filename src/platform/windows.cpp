// Windows. Standard input is the runtime's descriptor 0 in text mode, so a
// typed CR LF reads as one line break and Ctrl+Z ends the input. Standard
// output is the Win32 handle, written with WriteFile, and the program itself
// sends each line break as CR LF: the runtime's _write would re-encode console
// output through its own locale and garble the GBK bytes.
//
// On a console the run uses code page 936, so the GBK texts show as Chinese
// and typed Chinese arrives as GBK; the console's own code pages are put back
// when the run ends, and also when Ctrl+C, Ctrl+Break or closing the window
// ends it early. Pipes and files are left alone.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "dialogue/catalogue.h"
#include "platform/platform.h"

namespace quorvane::platform {
namespace {

constexpr UINT kGbkCodePage = 936;

// The console's code pages before the run; 0 where that stream is not a
// console. Atomic because a control handler reads them on a thread of its own.
std::atomic<UINT> saved_input_code_page{0};
std::atomic<UINT> saved_output_code_page{0};

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

void restore_code_pages() {
  if (const UINT code_page = saved_output_code_page.load()) SetConsoleOutputCP(code_page);
  if (const UINT code_page = saved_input_code_page.load()) SetConsoleCP(code_page);
}

// Every console control event ends the process by default. Put the code pages
// back first, then return FALSE so that the default handling goes on.
BOOL WINAPI restore_before_default_handling(DWORD /*event*/) {
  restore_code_pages();
  return FALSE;
}

// _read takes an unsigned int count.
unsigned int clamp_count(size_t size) {
  return size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
}

// Writes a piece of at most a kilobyte (StandardOutput::write's), whole:
// WriteFile may take less than it is given.
void write_all(const char* data, DWORD size) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(output, data, size, &written, nullptr) || written == 0)
      return;  // errors are not reported
    data += written;
    size -= written;
  }
}

}  // namespace

// A console program has no SIGPIPE: a write to a closed pipe just fails. The
// handler goes in before the code pages change, so no early end misses them.
RunSetup::RunSetup() {
  const bool console_input = is_console(GetStdHandle(STD_INPUT_HANDLE));
  const bool console_output = is_console(GetStdHandle(STD_OUTPUT_HANDLE));
  if (!console_input && !console_output) return;
  if (console_input) saved_input_code_page = GetConsoleCP();
  if (console_output) saved_output_code_page = GetConsoleOutputCP();
  SetConsoleCtrlHandler(restore_before_default_handling, TRUE);
  if (console_input) SetConsoleCP(kGbkCodePage);
  if (console_output) SetConsoleOutputCP(kGbkCodePage);
}

RunSetup::~RunSetup() {
  restore_code_pages();
  SetConsoleCtrlHandler(restore_before_default_handling, FALSE);
}

size_t StandardInput::read(char* buffer, size_t capacity) {
  const int got = ::_read(0, buffer, clamp_count(capacity));
  return got > 0 ? static_cast<size_t>(got) : 0;  // an unreadable input reads as ended
}

// Each LF goes out as CR LF, in pieces of at most a kilobyte.
void StandardOutput::write(const char* data, size_t size) {
  char translated[1024];
  DWORD used = 0;
  for (size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof translated) {
      write_all(translated, used);
      used = 0;
    }
    if (data[i] == '\n') translated[used++] = '\r';
    translated[used++] = data[i];
  }
  write_all(translated, used);
}

void pause(std::string_view /*unread_input*/) {
  // The command processor writes its own message and waits for one key; its
  // result says nothing the run could act on.
  (void)std::system(catalogue::command_pause);
}

}  // namespace quorvane::platform
