// A reference for the general number format, written independently of the
// program's: glibc's exact printf("%.5e") does the rounding, and the notation
// is then chosen and trimmed by plain string handling.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogue/number_format.h"

namespace quorvane::testing {

inline std::string reference_format(double value, ExponentDigits exponent_digits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.5e", value);  // "-d.ddddde+XX"
  std::string scientific = text;
  std::string sign;
  if (scientific[0] == '-') {
    sign = "-";
    scientific.erase(0, 1);
  }
  const size_t e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  const std::string digits = scientific.substr(0, 1) + scientific.substr(2, e - 2);  // six

  auto trim = [](std::string number) {
    if (number.find('.') == std::string::npos) return number;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    return number;
  };

  if (exponent < -4 || exponent > 5) {
    std::string magnitude = std::to_string(std::abs(exponent));
    const size_t width = exponent_digits == ExponentDigits::three ? 3 : 2;
    if (magnitude.size() < width) magnitude.insert(0, width - magnitude.size(), '0');
    return sign + trim(digits.substr(0, 1) + "." + digits.substr(1)) + "e" +
           (exponent < 0 ? "-" : "+") + magnitude;
  }
  if (exponent >= 0) {
    const size_t integer_digits = static_cast<size_t>(exponent) + 1;
    return sign + trim(digits.substr(0, integer_digits) + "." + digits.substr(integer_digits));
  }
  return sign + trim("0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits);
}

}  // namespace quorvane::testing
