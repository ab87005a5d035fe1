#include "dialogue/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace quorvane {

// std::to_chars in general form with six significant digits writes what
// printf's %g does: it rounds correctly, picks the notation and drops the
// trailing zeros. Two things are left to do here: a NaN's sign, and the
// exponent's third digit, since it writes at least two.
size_t format_general(double value, ExponentDigits exponent_digits, char* out) {
  // 1. NaN, without the sign to_chars would give a negative one.
  if (std::isnan(value)) {
    constexpr std::string_view kNan = "nan";
    return kNan.copy(out, kNan.size());
  }
  // 2. Everything else: "11050", "-0", "0.3", "inf", "1.105e+06".
  constexpr int kSignificantDigits = 6;
#ifndef QUORVANE_FORMAT_WITH_PRINTF
  char* end = std::to_chars(out, out + kGeneralFormatCapacity, value, std::chars_format::general,
                            kSignificantDigits)
                  .ptr;
#else
  // The web build, whose wasm to_chars's tables would more than double, and
  // a C++ library without to_chars for doubles: the C library's %g (musl's
  // rounds exactly, ties to even) writes the same bytes; the web build's
  // tests compare the two on many values.
  char* end = out + std::snprintf(out, kGeneralFormatCapacity, "%.*g", kSignificantDigits, value);
#endif
  // 3. "e+06" becomes "e+006" when three exponent digits are wanted.
  char* const mark = std::find(out, end, 'e');
  if (mark != end && exponent_digits == ExponentDigits::three && end - mark == 4) {
    char* const digits = mark + 2;
    std::memmove(digits + 1, digits, 2);
    *digits = '0';
    ++end;
  }
  return static_cast<size_t>(end - out);
}

}  // namespace quorvane
