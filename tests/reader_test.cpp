// Reading typed numbers and characters through the console: grammar, rounding,
// range limits, the sticky failed state and the end of the input.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "dialogue/console.h"
#include "run.h"
#include "support/memory_streams.h"

namespace quorvane {
namespace {

using testing::MemorySink;
using testing::MemorySource;

template <typename T>
uint64_t bits(T value) {
  if constexpr (sizeof(T) == 8) {
    uint64_t out;
    std::memcpy(&out, &value, 8);
    return out;
  } else if constexpr (sizeof(T) == 4) {
    uint32_t out;
    std::memcpy(&out, &value, 4);
    return out;
  } else {
    return static_cast<unsigned char>(value);
  }
}

float float_from_bits(uint32_t pattern) {
  float out;
  std::memcpy(&out, &pattern, 4);
  return out;
}

double double_from_bits(uint64_t pattern) {
  double out;
  std::memcpy(&out, &pattern, 8);
  return out;
}

using Value = std::variant<int32_t, double, float, char>;

struct ReadCase {
  std::string input;
  Value expected;  // its type is the type read
  bool failed;
  char next;  // the next non-blank byte left for a character read, '\0' for none
};

// The input as readable ASCII, so test names show no raw GBK bytes or tabs.
void PrintTo(const ReadCase& c, std::ostream* os) {
  constexpr char kHex[] = "0123456789abcdef";
  *os << '"';
  for (const char byte : c.input) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '\n') {
      *os << "\\n";
    } else if (code >= 0x20 && code < 0x7f && byte != '\\' && byte != '"') {
      *os << byte;
    } else {
      *os << "\\x" << kHex[code >> 4] << kHex[code & 0xf];
    }
  }
  *os << '"';
}

// A field starts at a value no case expects, so "left unchanged" shows.
template <typename T>
constexpr T kUntouched = T(77);

class ReadTable : public ::testing::TestWithParam<std::tuple<ReadCase, size_t>> {};

TEST_P(ReadTable, GivesValueStateAndRest) {
  const auto& [c, chunk] = GetParam();
  MemorySource source(c.input, chunk);
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);

  std::visit(
      [&](auto expected) {
        using T = decltype(expected);
        T field = kUntouched<T>;
        console.read(field);
        EXPECT_EQ(bits(field), bits(expected)) << "read " << +field << ", expected " << +expected;
      },
      c.expected);
  EXPECT_EQ(console.failed(), c.failed);

  if (!c.failed) {
    char next = '\0';
    console.read(next);
    EXPECT_EQ(next, c.next);
  }
}

const ReadCase kIntegerCases[] = {
    {"  42\n", int32_t{42}, false, '\0'},
    {"42abc", int32_t{42}, false, 'a'},
    {"+7 ", int32_t{7}, false, '\0'},
    {"-0", int32_t{0}, false, '\0'},
    {"000000000000000000000000000042", int32_t{42}, false, '\0'},
    {"10000.5", int32_t{10000}, false, '.'},
    {"5-3", int32_t{5}, false, '-'},
    {"2147483647", int32_t{2147483647}, false, '\0'},
    {"-2147483648", int32_t{INT32_MIN}, false, '\0'},
    {"abc", int32_t{0}, true, '\0'},
    {"-", int32_t{0}, true, '\0'},
    {"+-3", int32_t{0}, true, '\0'},
    {"\xa3\xb1", int32_t{0}, true, '\0'},  // full-width digit one
    {"2147483648", int32_t{INT32_MAX}, true, '\0'},
    {"-2147483649", int32_t{INT32_MIN}, true, '\0'},
    {"4294967296", int32_t{INT32_MAX}, true, '\0'},
    {"-99999999999999999999999999", int32_t{INT32_MIN}, true, '\0'},
};

const ReadCase kDoubleCases[] = {
    {"3.5\n", 3.5, false, '\0'},
    {".5", 0.5, false, '\0'},
    {"5.", 5.0, false, '\0'},
    {"+.5e1", 5.0, false, '\0'},
    {"1E-2", 0.01, false, '\0'},
    {"1e5x", 1e5, false, 'x'},
    {"1.5.3", 1.5, false, '.'},
    {"5-3", 5.0, false, '-'},
    {"1e+2-3", 100.0, false, '-'},
    {"1,5", 1.0, false, ','},
    {"0x1p3", 0.0, false, 'x'},
    {"3.5%", 3.5, false, '%'},
    {"-0", -0.0, false, '\0'},
    {"0e999999999999999999999", 0.0, false, '\0'},
    {"1.7976931348623157e308", DBL_MAX, false, '\0'},
    {"4.9e-324", double_from_bits(1), false, '\0'},
    {"2.4703282292062328e-324", double_from_bits(1), false, '\0'},
    {"2.4703282292062327e-324", 0.0, false, '\0'},
    {"1e-310", 1e-310, false, '\0'},
    // Subnormals are values like any other, not underflows.
    {"-1e-310\n", double_from_bits(0x800012688b70e62b), false, '\0'},
    {"1e-320\n", double_from_bits(0x7e8), false, '\0'},
    {"2.2250738585072009e-308\n", double_from_bits(0x000fffffffffffff), false, '\0'},
    {"1e-400", 0.0, false, '\0'},
    {"-1e-400", -0.0, false, '\0'},
    {"1e-99999999999999999999999", 0.0, false, '\0'},
    // Where conversions that are fast only for small cases go wrong: 19 and 20
    // digits (past a 64-bit integer), 2^53 and its neighbours, 10^22 (the
    // largest exact power of ten in a double) and past it.
    {"-0\n", -0.0, false, '\0'},
    {"1234567890123456789\n", 1234567890123456789.0, false, '\0'},
    {"12345678901234567891\n", 12345678901234567891.0, false, '\0'},
    {"9007199254740993\n", 9007199254740992.0, false, '\0'},
    {"9007199254740995\n", 9007199254740996.0, false, '\0'},
    {"1e22\n", 1e22, false, '\0'},
    {"1e23\n", 1e23, false, '\0'},
    {"1e-22\n", 1e-22, false, '\0'},
    {"0.000000000000000000000001\n", 1e-24, false, '\0'},
    // Leading zeros of the integer part leave the scale alone; those of the
    // fraction lower it.
    {"0000000000000000000000000000000000003.5\n", 3.5, false, '\0'},
    {"00000000000000000000000000000000000.00035\n", 0.00035, false, '\0'},
    {"1e0000000000000000000000000005\n", 1e5, false, '\0'},
    // A long exponent: its digits are no mantissa digits, however many come
    // in a row.
    {"1e00000000000000000000000000000000000000005\n", 1e5, false, '\0'},
    {"1.5e-0000000000000000000000000000000000000001\n", 0.15, false, '\0'},
    {"1e18446744073709551621\n", DBL_MAX, true, '\0'},
    {"1e-\n", 0.0, true, '\0'},
    {".", 0.0, true, '\0'},
    {"-", 0.0, true, '\0'},
    {"-.e1", 0.0, true, '\0'},
    {"e5", 0.0, true, '\0'},
    {"1e", 0.0, true, '\0'},
    {"1e+", 0.0, true, '\0'},
    {"1ex", 0.0, true, '\0'},
    {"1e+-5", 0.0, true, '\0'},  // one exponent sign only
    {"inf", 0.0, true, '\0'},
    {"nan", 0.0, true, '\0'},
    {"1e999", DBL_MAX, true, '\0'},
    {"-1e999", -DBL_MAX, true, '\0'},
    {"1.7976931348623159e308", DBL_MAX, true, '\0'},
    {"1e99999999999999999999999", DBL_MAX, true, '\0'},
};

const ReadCase kFloatCases[] = {
    {"3.5", 3.5F, false, '\0'},
    {"16777217", 16777216.0F, false, '\0'},
    {"16777217\n", 16777216.0F, false, '\0'},
    {"16777219\n", 16777220.0F, false, '\0'},
    {"1e10\n", 1e10F, false, '\0'},
    {"3e-11\n", 3e-11F, false, '\0'},
    {"3.4028235e38", FLT_MAX, false, '\0'},
    {"1e-45", float_from_bits(1), false, '\0'},
    {"1e-40\n", float_from_bits(0x000116c2), false, '\0'},
    {"4e-41 ", float_from_bits(0x00006f81), false, '\0'},
    {"-7e-45\n", float_from_bits(0x80000005), false, '\0'},
    {"1.1754942e-38", float_from_bits(0x007fffff), false, '\0'},
    // Either side of half the smallest subnormal: zero, then the subnormal.
    {"7.006492321624085e-46\n", 0.0F, false, '\0'},
    {"7.006492321624086e-46\n", float_from_bits(1), false, '\0'},
    {"-1e-50", -0.0F, false, '\0'},
    // Just above the midpoint between 1 and the next single: rounds up. Through
    // a double it would first become the midpoint itself, then round to even.
    {"1.00000005960464477539062500001", float_from_bits(0x3f800001), false, '\0'},
    {"1.000000059604644775390625", 1.0F, false, '\0'},
    {"1e39", FLT_MAX, true, '\0'},
    {"-1e39", -FLT_MAX, true, '\0'},
    {"3.40282357e38", FLT_MAX, true, '\0'},
};

const ReadCase kCharacterCases[] = {
    {"  x", 'x', false, '\0'},
    {"\n\t+4", '+', false, '4'},
    {"\xa3\xab"
     "3",
     '\xa3', false, '\xab'},  // full-width plus: its first byte alone
};

const size_t kChunks[] = {1, 4096};

INSTANTIATE_TEST_SUITE_P(Integer, ReadTable,
                         ::testing::Combine(::testing::ValuesIn(kIntegerCases),
                                            ::testing::ValuesIn(kChunks)));
INSTANTIATE_TEST_SUITE_P(Double, ReadTable,
                         ::testing::Combine(::testing::ValuesIn(kDoubleCases),
                                            ::testing::ValuesIn(kChunks)));
INSTANTIATE_TEST_SUITE_P(Single, ReadTable,
                         ::testing::Combine(::testing::ValuesIn(kFloatCases),
                                            ::testing::ValuesIn(kChunks)));
INSTANTIATE_TEST_SUITE_P(Character, ReadTable,
                         ::testing::Combine(::testing::ValuesIn(kCharacterCases),
                                            ::testing::ValuesIn(kChunks)));

TEST(ReadState, FailureIsStickyAndLaterReadsTakeNothing) {
  MemorySource source("abc 5 6 x");
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  int32_t first = 9;
  console.read(first);
  EXPECT_EQ(first, 0);
  ASSERT_TRUE(console.failed());

  const int reads_before = source.reads();
  int32_t integer = 9;
  double decimal = 9.0;
  float single = 9.0F;
  char character = '9';
  console.write_text("prompt");
  console.read(integer);
  console.read(decimal);
  console.read(single);
  console.read(character);
  EXPECT_EQ(integer, 9);
  EXPECT_EQ(decimal, 9.0);
  EXPECT_EQ(single, 9.0F);
  EXPECT_EQ(character, '9');
  EXPECT_EQ(source.reads(), reads_before) << "a failed stream must not wait for input";
  EXPECT_EQ(sink.text, "") << "a read on a failed stream flushes nothing";
}

TEST(ReadState, ValueAtEndOfInputIsKeptAndNextReadFails) {
  MemorySource source("42");
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  int32_t value = 0;
  console.read(value);
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(console.failed());

  const int reads_before = source.reads();
  double next = 9.0;
  console.read(next);
  EXPECT_EQ(next, 9.0);
  EXPECT_TRUE(console.failed());
  EXPECT_EQ(source.reads(), reads_before) << "the input has ended: nothing to wait for";
}

TEST(ReadState, OnlyBlanksBeforeEndFailAndLeaveField) {
  MemorySource source(" \t\r\n\v\f");
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  char field = 'q';
  console.read(field);
  EXPECT_EQ(field, 'q');
  EXPECT_TRUE(console.failed());
}

TEST(ReadState, OutputIsFlushedBeforeEveryWaitingRead) {
  MemorySource source("2\n1\n", 1);
  MemorySink sink;
  std::string seen_at_read;
  source.on_read = [&] { seen_at_read = sink.text; };
  Console console(source, sink, ExponentDigits::three);

  int32_t value = 0;
  console.write_text("first?");
  console.read(value);
  EXPECT_EQ(seen_at_read, "first?");
  console.write_text("second?");
  console.read(value);
  EXPECT_EQ(seen_at_read, "first?second?");
}

// A token cut off by the end of the input at its exponent mark fails, however
// the buffer's unused bytes were left by an earlier, longer piece: here they
// hold "+5", which must not be read as the exponent.
TEST(ReadState, NoByteBeyondTheBufferedInputIsRead) {
  MemorySource source("1234+5  1e", 6);
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  double first = 0;
  char sign = 0;
  double second = 0;
  double cut = kUntouched<double>;
  console.read(first);
  console.read(sign);
  console.read(second);
  EXPECT_EQ(first, 1234.0);
  EXPECT_EQ(sign, '+');
  EXPECT_EQ(second, 5.0);
  console.read(cut);
  EXPECT_EQ(cut, 0.0);
  EXPECT_TRUE(console.failed());
}

// What a whole run leaves unread, which the web page names at the pause: the
// rest of the input from where the last read stopped, blanks included.
TEST(ReadState, UnreadIsWhatTheRunLeftOfItsInput) {
  const struct {
    std::string_view input;
    std::string_view unread;
  } cases[] = {
      {"2\n1\n10,000\n", ",000\n"},    // the rate's read stops at the comma
      {"2\n1\n10000\n3.5%\n", "%\n"},  // the term's read stops at the per cent sign
      {"2\n1\nabc\n", "abc\n"},        // no digit: the principal's read takes nothing
      {"1\n3 + 4\n", "\n"},            // the blanks between the three are skipped
      {"2\n1\n10000\n3.5\n3", ""},     // the term ends the input
      {"1\n2\xa3\xab"
       "3\n",
       "\xab"
       "3\n"},  // a full-width plus: its first byte is the operator
  };
  for (const auto& c : cases) {
    MemorySource source(c.input);
    MemorySink sink;
    Console console(source, sink, ExponentDigits::three);
    run_dialogue(console);
    EXPECT_EQ(console.unread(), c.unread) << c.input;
  }
}

// A token far longer than any buffer, rounded from all its digits: 1 followed
// by a million zeros, a point, more zeros and a final 1, times 10^-1000000,
// lies just above 1 and below the midpoint to the next double.
TEST(LongTokens, AreReadCorrectlyWhateverTheirLength) {
  const std::string zeros(1000000, '0');
  const std::string just_above_one = "1" + zeros + "." + zeros + "1e-1000000";
  const std::string leading_zeros = "0." + zeros + "15e1000001";
  const std::string blanks(1000000, ' ');
  // The midpoint between 1 and the next double, then a non-zero digit far out:
  // must round up, though the deciding digit lies past every kept digit.
  const std::string above_midpoint =
      "1.00000000000000011102230246251565404236316680908203125" + zeros + "1";

  const std::string input = just_above_one + " " + leading_zeros + blanks + above_midpoint;
  MemorySource source(input, 4096);
  MemorySink sink;
  Console console(source, sink, ExponentDigits::three);
  double values[3] = {};
  for (double& value : values) console.read(value);
  EXPECT_EQ(values[0], 1.0);
  EXPECT_EQ(values[1], 1.5);
  EXPECT_EQ(bits(values[2]), bits(1.0) + 1);
  EXPECT_FALSE(console.failed());
}

// The tie between 1 and the next double, padded to exactly the 800 digits the
// reader keeps, then dropped digits: only whether one of them is non-zero
// decides the rounding. The input comes a byte at a time, in pieces of eight,
// with the 800th kept digit ending the first piece, and whole.
class StickyDigits : public ::testing::TestWithParam<size_t> {
 protected:
  static double read_with_dropped(const std::string& dropped) {
    const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
    const std::string kept = tie + std::string(800 - (tie.size() - 1), '0');
    const std::string input = kept + dropped + "\n";
    MemorySource source(input, GetParam());
    MemorySink sink;
    Console console(source, sink, ExponentDigits::three);
    double value = 0;
    console.read(value);
    EXPECT_FALSE(console.failed());
    return value;
  }
};

TEST_P(StickyDigits, DroppedNonZeroDigitRoundsUp) {
  EXPECT_EQ(bits(read_with_dropped(std::string(100, '0') + "1")), bits(1.0) + 1);
  EXPECT_EQ(bits(read_with_dropped("1")), bits(1.0) + 1);
}

TEST_P(StickyDigits, DroppedZerosLeaveTheTieToEven) {
  EXPECT_EQ(bits(read_with_dropped(std::string(101, '0'))), bits(1.0));
}

// 801 bytes: "1." and the 800 kept digits.
INSTANTIATE_TEST_SUITE_P(Pieces, StickyDigits, ::testing::Values(1, 8, 801, 1 << 20));

}  // namespace
}  // namespace quorvane
