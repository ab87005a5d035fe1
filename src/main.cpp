// Quorvane: one question per run, a deposit's yield or one of + - * / on two
// numbers, then a pause, then exit status 0 whatever was typed. (A signal,
// such as Ctrl+C at a prompt, ends the run as it ends any program.)
#include <cstdlib>

#include "dialogue/console.h"
#include "platform/platform.h"
#include "run.h"

namespace {

// PRINTF_EXPONENT_DIGITS starting with 0, 1 or 2 asks for two-digit exponents.
quorvane::ExponentDigits exponent_digits_from_environment() {
  const char* setting = std::getenv("PRINTF_EXPONENT_DIGITS");
  const bool two = setting != nullptr && setting[0] >= '0' && setting[0] <= '2';
  return two ? quorvane::ExponentDigits::two : quorvane::ExponentDigits::three;
}

}  // namespace

int main() {
  const quorvane::platform::RunSetup setup;
  quorvane::platform::StandardInput input;
  quorvane::platform::StandardOutput output;
  quorvane::Console console(input, output, exponent_digits_from_environment());
  quorvane::run_dialogue(console);
  console.flush();
  quorvane::platform::pause(console.unread());
  return 0;
}
