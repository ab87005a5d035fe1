// The reader and the number format against independent references on many
// generated values: glibc's correctly rounded strtod/strtof on the same token,
// and glibc's exact printf "%.6g" with its exponent widened to three digits.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dialogue/console.h"
#include "dialogue/number_format.h"
#include "support/memory_streams.h"

namespace quorvane {
namespace {

template <typename T>
std::string hex(T value) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
  return text;
}

std::string printf_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_string(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vector<char> text(2048);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return text.data();
}

// ---- Reader -----------------------------------------------------------------

template <typename T>
T strto(const char* text, char** end);
template <>
double strto<double>(const char* text, char** end) {
  return std::strtod(text, end);
}
template <>
float strto<float>(const char* text, char** end) {
  return std::strtof(text, end);
}

template <typename T>
void expect_reads_like_strto(const std::string& token) {
  char* end = nullptr;
  const T reference = strto<T>(token.c_str(), &end);
  ASSERT_EQ(end, token.c_str() + token.size()) << "not a whole token: " << token;
  // strto* overflows to infinity; the reader stops at the largest finite value.
  const bool overflow = std::isinf(reference);
  const T expected = overflow ? std::copysign(std::numeric_limits<T>::max(), reference) : reference;

  // The grammar reads a byte at a time and resumes where a read of the input
  // ended, so the token is read whole with its line break, handed out a byte
  // at a time, and in pieces of eight: each must give the same value.
  struct Feed {
    std::string bytes;
    size_t chunk;
  };
  for (const Feed& feed : {Feed{token + "\n", token.size() + 1}, Feed{token, 1}, Feed{token, 8}}) {
    testing::MemorySource source(feed.bytes, feed.chunk);
    testing::MemorySink sink;
    Console console(source, sink, ExponentDigits::three);
    T value{};
    console.read(value);
    EXPECT_EQ(hex(value), hex(expected))
        << token.substr(0, 120) << " (" << token.size() << " bytes, chunk " << feed.chunk << ")";
    EXPECT_EQ(console.failed(), overflow) << token.substr(0, 120);
  }
}

// Variants of one exact decimal expansion "d.ddd...e±x": the exact text, a
// non-zero digit far behind it, and cuts to fewer digits.
std::vector<std::string> variants(const std::string& exact, std::mt19937_64& random) {
  const size_t e = exact.find('e');
  const std::string mantissa = exact.substr(0, e);
  const std::string exponent = exact.substr(e);
  std::vector<std::string> out{exact, mantissa + std::string(1200, '0') + "1" + exponent};
  for (int i = 0; i < 3; ++i) {
    const size_t keep = 3 + static_cast<size_t>(random() % (mantissa.size() - 2));
    out.push_back(mantissa.substr(0, keep) + exponent);
  }
  return out;
}

// A finite double from random bits, every third one subnormal and every
// seventh near the top of the range (i counts the draws).
double random_double(std::mt19937_64& random, int i) {
  uint64_t pattern = random() & 0x7fefffffffffffff;
  if (i % 3 == 0) pattern &= 0x000fffffffffffff;
  if (i % 7 == 0) pattern |= 0x7fe0000000000000;
  double value;
  std::memcpy(&value, &pattern, 8);
  return value;
}

TEST(ReaderDifferential, DoubleNeighbours) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 3000; ++i) {
    const double low = random_double(random, i);
    expect_reads_like_strto<double>(printf_string("%.17g", low));
    expect_reads_like_strto<double>(printf_string("%.*e", int(random() % 20), low));
  }
}

// The midpoint of two neighbouring doubles has 54 significant bits: exact in
// x86's 64-bit long double, rounded to one of the two where long double is
// double (arm64 macOS, MSVC), which would test no tie at all. POWER's
// double-double has the bits but only double's exponent range: a midpoint
// beyond the largest double or between two subnormals is rounded there too,
// and such a pair is left out.
TEST(ReaderDifferential, DoubleMidpoints) {
  if (LDBL_MANT_DIG <= DBL_MANT_DIG) {
    GTEST_SKIP() << "long double has no more bits than double here, so it holds no exact midpoint";
  }
  std::mt19937_64 random(4);
  for (int i = 0; i < 3000; ++i) {
    const double low = random_double(random, i);
    const double high = std::nextafter(low, std::numeric_limits<double>::infinity());
    const long double mid = (static_cast<long double>(low) + high) / 2;
    if (mid <= low || mid >= high) continue;  // not held exactly here
    for (const std::string& token : variants(printf_string("%.1100Le", mid), random)) {
      expect_reads_like_strto<double>(token);
    }
  }
}

TEST(ReaderDifferential, SingleMidpointsAndNeighbours) {
  std::mt19937_64 random(2);
  for (int i = 0; i < 3000; ++i) {
    uint32_t pattern = static_cast<uint32_t>(random()) & 0x7f7fffff;
    if (i % 3 == 0) pattern &= 0x007fffff;
    float low;
    std::memcpy(&low, &pattern, 4);
    const float high = std::nextafter(low, INFINITY);
    const double mid = (static_cast<double>(low) + high) / 2;  // 25 bits: exact
    for (const std::string& token : variants(printf_string("%.200e", mid), random)) {
      expect_reads_like_strto<float>(token);
    }
    expect_reads_like_strto<float>(printf_string("%.9g", double(low)));
    expect_reads_like_strto<float>(printf_string("%.*e", int(random() % 12), double(low)));
  }
}

// Random digit strings of every length, point and exponent placement.
TEST(ReaderDifferential, RandomTokens) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 20000; ++i) {
    std::string token;
    if (random() % 2) token += "+-"[random() % 2];
    const size_t digits = 1 + static_cast<size_t>(random() % (i % 10 == 0 ? 2000 : 30));
    const size_t point = static_cast<size_t>(random() % (digits + 2));
    for (size_t d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      token += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2) token += "eE"[random() % 2] + std::to_string(int(random() % 800) - 400);
    expect_reads_like_strto<double>(token);
    expect_reads_like_strto<float>(token);
  }
}

// Long digit runs of every kind (leading zeros, kept digits, dropped digits)
// starting at every offset modulo 16 from the edge of a 16-byte piece of
// input, so that the reader resumes after each edge at every position of a
// run: in the 800 significant digits it keeps and in those it only notes.
TEST(ReaderDifferential, DigitRunsAcrossPieceEdges) {
  std::mt19937_64 random(4);
  const auto random_digits = [&](size_t count) {
    std::string digits;
    for (size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
  };
  const std::string tokens[] = {
      "0." + std::string(37, '0') + random_digits(900) + "e40",
      "-" + random_digits(2000) + "e-1990",
      random_digits(30) + "." + random_digits(1000),
      // The midpoint between 1 and the next double, then a far non-zero digit.
      "1.00000000000000011102230246251565404236316680908203125" + std::string(1200, '0') + "1",
  };
  for (const std::string& token : tokens) {
    const double expected = std::strtod(token.c_str(), nullptr);
    for (size_t offset = 0; offset < 16; ++offset) {
      const std::string input = std::string(offset, ' ') + token;
      testing::MemorySource source(input, 16);
      testing::MemorySink sink;
      Console console(source, sink, ExponentDigits::three);
      double value = 0;
      console.read(value);
      EXPECT_EQ(hex(value), hex(expected)) << token.substr(0, 40) << "... at offset " << offset;
    }
  }
}

// ---- Writer -----------------------------------------------------------------

// glibc's own %g chooses the notation here, unlike the fuzz and sweep
// reference, which chooses it from printf("%.5e").
std::string printf_g_reference(double value, ExponentDigits digits) {
  if (std::isnan(value)) return "nan";  // glibc writes "-nan" for a set sign bit
  std::string text = printf_string("%.6g", value);
  const size_t e = text.find('e');
  if (e != std::string::npos && digits == ExponentDigits::three && text.size() - e == 4) {
    text.insert(e + 2, "0");  // "e+06" -> "e+006"
  }
  return text;
}

void expect_formats_like_printf(double value) {
  char text[kGeneralFormatCapacity];
  for (const ExponentDigits digits : {ExponentDigits::three, ExponentDigits::two}) {
    const std::string ours(text, format_general(value, digits, text));
    ASSERT_EQ(ours, printf_g_reference(value, digits)) << hex(value);
  }
}

TEST(FormatDifferential, RandomBitPatterns) {
  std::mt19937_64 random(4);
  for (int i = 0; i < 1000000; ++i) {
    const uint64_t pattern = random();
    double value;
    std::memcpy(&value, &pattern, 8);
    expect_formats_like_printf(value);
    uint32_t single_pattern = static_cast<uint32_t>(pattern >> 16);
    float single;
    std::memcpy(&single, &single_pattern, 4);
    expect_formats_like_printf(single);
  }
}

TEST(FormatDifferential, PowersOfTwoAndTen) {
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    const double power = std::ldexp(1.0, exponent);
    for (const double value :
         {power, std::nextafter(power, 0.0), std::nextafter(power, INFINITY)}) {
      expect_formats_like_printf(value);
    }
  }
  for (int exponent = -323; exponent <= 308; ++exponent) {
    const double power = std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr);
    for (const double value :
         {power, std::nextafter(power, 0.0), std::nextafter(power, INFINITY)}) {
      expect_formats_like_printf(value);
      expect_formats_like_printf(-value);
    }
  }
}

// m * 10^k with m a seven-digit number ending in 5 is an exact tie at six
// digits whenever it is a double: always for k >= 0 (up to 2^53), and for
// k < 0 when 5^-k divides m.
TEST(FormatDifferential, ExactTies) {
  std::mt19937_64 random(5);
  int ties = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t fives = 1 + random() % 9;
    const auto unit = static_cast<uint64_t>(std::pow(5, fives));
    const uint64_t m = unit * (2 * (random() % (10000000 / unit / 2 + 1)) + 1);
    if (m < 1000000 || m >= 10000000) continue;
    const int k = static_cast<int>(random() % (fives + 10)) - static_cast<int>(fives);
    const double value = k >= 0 ? static_cast<double>(m) * std::pow(10.0, k)
                                : static_cast<double>(m) / std::pow(10.0, -k);
    expect_formats_like_printf(value);
    expect_formats_like_printf(-value);
    ++ties;
  }
  EXPECT_GT(ties, 10000);
}

}  // namespace
}  // namespace quorvane
