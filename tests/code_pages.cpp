// Stands in for the command processor around one run of a program: sets the
// console's input and output code pages, runs the program in the same
// console, then reports the code pages and the program's exit status. Like the
// command processor it outlives Ctrl+C and Ctrl+Break, so it can report what
// an interrupted run left behind.
// Usage: code_pages INPUT_CODE_PAGE OUTPUT_CODE_PAGE PROGRAM
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The program ends on these events by default; this process carries on.
BOOL WINAPI carry_on(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// Wine now and then fails to start a process with ERROR_INTERNAL_ERROR, before
// the program runs at all: that error is tried again, as a user would run the
// program again, and said on a line with "flaky" that the console test
// reports. Any other failure is final.
constexpr int start_tries = 3;

DWORD run(const char* program) {
  std::string command_line = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  for (int tries = 1; !CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
       ++tries) {
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || tries == start_tries) {
      std::fprintf(stderr, "cannot start %s: error %lu\n", program, error);
      std::exit(2);
    }
    std::fprintf(stderr, "flaky: Wine could not start %s (error %lu); once more\n", program, error);
    Sleep(1000);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: code_pages INPUT_CODE_PAGE OUTPUT_CODE_PAGE PROGRAM\n");
    return 2;
  }
  SetConsoleCtrlHandler(carry_on, TRUE);
  SetConsoleCP(static_cast<UINT>(std::atoi(argv[1])));
  SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[2])));
  const DWORD status = run(argv[3]);
  std::printf("\nafter the run: input code page %u, output code page %u, exit status 0x%lx\n",
              GetConsoleCP(), GetConsoleOutputCP(), status);
  return 0;
}
