#include "dialogue/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvane {
namespace {

constexpr int kSignificantDigits = 6;

// Appends the digits in [first, last) less any trailing zeros, after a '.'
// when at least one remains.
char* append_fraction(char* out, const char* first, const char* last) {
  while (last > first && last[-1] == '0') --last;
  if (first == last) return out;
  *out++ = '.';
  std::memcpy(out, first, static_cast<size_t>(last - first));
  return out + (last - first);
}

char* append_exponent(char* out, int exponent, ExponentDigits exponent_digits) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // Largest magnitude is 324, so three digits always suffice.
  if (magnitude >= 100 || exponent_digits == ExponentDigits::three)
    *out++ = char('0' + magnitude / 100);
  *out++ = char('0' + magnitude / 10 % 10);
  *out++ = char('0' + magnitude % 10);
  return out;
}

}  // namespace

size_t format_general(double value, ExponentDigits exponent_digits, char* out) {
  char* const start = out;
  if (std::isnan(value)) {
    std::memcpy(out, "nan", 3);
    return 3;
  }
  if (std::signbit(value)) *out++ = '-';
  if (std::isinf(value)) {
    std::memcpy(out, "inf", 3);
    return static_cast<size_t>(out - start) + 3;
  }

  // 1. Round once, correctly, to six significant digits: "d.ddddde±XX[X]".
  char scientific[32];
  const char* const end =
      std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                    std::chars_format::scientific, kSignificantDigits - 1)
          .ptr;
  char digits[kSignificantDigits];
  digits[0] = scientific[0];
  std::memcpy(digits + 1, scientific + 2, kSignificantDigits - 1);
  const char* cursor = scientific + kSignificantDigits + 2;  // past "d.ddddde"
  const bool negative_exponent = *cursor++ == '-';
  int exponent = 0;
  for (; cursor < end; ++cursor) exponent = exponent * 10 + (*cursor - '0');
  if (negative_exponent) exponent = -exponent;

  const char* const digits_end = digits + kSignificantDigits;
  // 2. Exponent notation outside [-4, 5].
  if (exponent < -4 || exponent > 5) {
    *out++ = digits[0];
    out = append_fraction(out, digits + 1, digits_end);
    out = append_exponent(out, exponent, exponent_digits);
    return static_cast<size_t>(out - start);
  }
  // 3. Fixed notation: the integer digits, then the fraction.
  if (exponent >= 0) {
    const auto integer_digits = static_cast<size_t>(exponent) + 1;
    std::memcpy(out, digits, integer_digits);
    out = append_fraction(out + integer_digits, digits + integer_digits, digits_end);
    return static_cast<size_t>(out - start);
  }
  *out++ = '0';
  // Zeros between the point and the first digit: "0.000" + digits for X = -4.
  char fraction[kSignificantDigits + 3];
  const auto leading_zeros = static_cast<size_t>(-exponent - 1);
  std::memset(fraction, '0', leading_zeros);
  std::memcpy(fraction + leading_zeros, digits, kSignificantDigits);
  out = append_fraction(out, fraction, fraction + leading_zeros + kSignificantDigits);
  return static_cast<size_t>(out - start);
}

}  // namespace quorvane
