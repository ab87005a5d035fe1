// The general number format on chosen values: rounding to six digits (ties to
// even), the choice between fixed and exponent notation, signs and specials.
#include "dialogue/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace quorvane {
namespace {

// Formats chosen doubles and compares the text exactly with what is expected. Each row of the
// tables below pairs a value with its text under both exponent styles, and one parameterized test
// body runs over all the rows, so a new case needs only a new row. Values that no plain literal
// gives, such as NaNs with a set sign bit, are built from their bit patterns.
double from_bits(uint64_t pattern) {
  double out;
  // Copies the representation instead of converting the number: pattern 1 becomes the smallest
  // subnormal, 4.94066e-324, not 1.0.
  std::memcpy(&out, &pattern, 8);
  return out;
}

// The default style is three exponent digits, so only the two-digit check has to name its style.
std::string format(double value, ExponentDigits digits = ExponentDigits::three) {
  char text[kGeneralFormatCapacity];
  // The returned length bounds the string, so the text needs no terminating zero. The braces
  // evaluate left to right, and the buffer is filled before the string is constructed from it.
  return {text, format_general(value, digits, text)};
}

// The two texts differ only where an exponent below 100 is written: 1e10 gives "1e+010" and
// "1e+10", while 1e100 gives "1e+100" in both.
struct FormatCase {
  double value;
  const char* three_digits;
  const char* two_digits;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it the raw bytes of the struct would be printed, pointers included.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.three_digits; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, WritesExpectedText) {
  // The left side is a std::string, so the characters are compared, not the pointers.
  EXPECT_EQ(format(GetParam().value), GetParam().three_digits);
  EXPECT_EQ(format(GetParam().value, ExponentDigits::two), GetParam().two_digits);
}

// Six significant digits, not six decimals: 0.000123456789 keeps its leading zeros and becomes
// 0.000123457. Trailing zeros go, so 1050.0000000000002 gives 1050. 0.0001 and 123456 lie near the
// two ends of fixed notation, and negative zero keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Fixed, FormatTable,
    ::testing::Values(FormatCase{11050, "11050", "11050"},
                      FormatCase{1050.0000000000002, "1050", "1050"},
                      FormatCase{0.0001, "0.0001", "0.0001"},
                      FormatCase{0.000123456789, "0.000123457", "0.000123457"},
                      FormatCase{123456, "123456", "123456"}, FormatCase{-110, "-110", "-110"},
                      FormatCase{3.5, "3.5", "3.5"}, FormatCase{1.0 / 3, "0.333333", "0.333333"},
                      FormatCase{double(0.1F + 0.2F), "0.3", "0.3"}, FormatCase{0.0, "0", "0"},
                      FormatCase{-0.0, "-0", "-0"}));

// The exponent is that of the rounded value.
INSTANTIATE_TEST_SUITE_P(ExponentAfterRounding, FormatTable,
                         ::testing::Values(FormatCase{999999.5, "1e+006", "1e+06"},
                                           FormatCase{999999.4, "999999", "999999"},
                                           FormatCase{0.00009999995, "0.0001", "0.0001"},
                                           FormatCase{0.00009999994, "9.99999e-005", "9.99999e-05"},
                                           FormatCase{1105000, "1.105e+006", "1.105e+06"},
                                           FormatCase{0.00001234, "1.234e-005", "1.234e-05"},
                                           FormatCase{1e10, "1e+010", "1e+10"},
                                           FormatCase{16777216, "1.67772e+007", "1.67772e+07"},
                                           FormatCase{1e100, "1e+100", "1e+100"},
                                           FormatCase{-1e-100, "-1e-100", "-1e-100"},
                                           FormatCase{DBL_MAX, "1.79769e+308", "1.79769e+308"},
                                           FormatCase{FLT_MAX, "3.40282e+038", "3.40282e+38"},
                                           FormatCase{from_bits(1), "4.94066e-324", "4.94066e-324"},
                                           FormatCase{DBL_MIN, "2.22507e-308", "2.22507e-308"}));

// Exact ties at the sixth digit go to the even digit.
INSTANTIATE_TEST_SUITE_P(RoundToEven, FormatTable,
                         ::testing::Values(FormatCase{1234565, "1.23456e+006", "1.23456e+06"},
                                           FormatCase{1234575, "1.23458e+006", "1.23458e+06"},
                                           FormatCase{123456.5, "123456", "123456"},
                                           FormatCase{123457.5, "123458", "123458"},
                                           FormatCase{100001.5, "100002", "100002"},
                                           FormatCase{100000.5, "100000", "100000"}));

// One ulp away from a tie is no tie.
INSTANTIATE_TEST_SUITE_P(
    NonRoundToEven, FormatTable,
    ::testing::Values(FormatCase{std::nextafter(1234565.0, 2e6), "1.23457e+006", "1.23457e+06"},
                      FormatCase{std::nextafter(1234575.0, 0.0), "1.23457e+006", "1.23457e+06"},
                      FormatCase{std::nextafter(123456.5, 2e6), "123457", "123457"}));

// Infinity keeps its sign but NaN does not. The last pattern is one bit away from negative
// infinity, 0xfff0000000000000, so telling the two apart takes the lowest mantissa bit too.
INSTANTIATE_TEST_SUITE_P(
    Specials, FormatTable,
    ::testing::Values(FormatCase{std::numeric_limits<double>::infinity(), "inf", "inf"},
                      FormatCase{-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
                      FormatCase{from_bits(0x7ff8000000000000), "nan", "nan"},
                      // x86's 0/0: the sign bit is set, and still no sign is written.
                      FormatCase{from_bits(0xfff8000000000000), "nan", "nan"},
                      FormatCase{from_bits(0xfff0000000000001), "nan", "nan"}));

}  // namespace
}  // namespace quorvane
