// The general number format: every number the program writes.
//
// 1. NaN is "nan" whatever its sign bit; infinities are "inf" and "-inf".
// 2. Other values are rounded to six significant digits, to nearest with ties
//    to the even digit, from the exact binary value.
// 3. With X the decimal exponent of the rounded value (0 for zero), fixed
//    notation is used when -4 <= X <= 5, otherwise d.ddddde+XXX.
// 4. Trailing zeros of the fraction go, then a '.' with nothing after it.
// 5. Negative values, negative zero included, start with '-'.
//
// Pure and allocation-free. Built on the C++ library's to_chars, not on the C
// library's printf, whose exponent digits and rounding differ from one C
// library to another; only where the C++ library lacks to_chars for doubles
// (the web build's) does it use snprintf, of a C library that rounds exactly.
#pragma once

#include <cstddef>

namespace quorvane {

// Exponent digits written at least: 3 by default, 2 on request.
enum class ExponentDigits { three = 3, two = 2 };

// Long enough for any output: "-d.ddddde-XXX" needs 13 bytes, "-0.000123457" 12.
inline constexpr size_t kGeneralFormatCapacity = 16;

// Writes value into out, which holds kGeneralFormatCapacity bytes; returns the length.
size_t format_general(double value, ExponentDigits exponent_digits, char* out);

}  // namespace quorvane
