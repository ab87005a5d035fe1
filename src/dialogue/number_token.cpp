#include "dialogue/number_token.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace quorvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

// Integers and powers of ten that the type holds exactly: a product or
// quotient of two of them is one correctly rounded operation. fast_float takes
// the same path for such values, but only after parsing the bytes again: for
// the short tokens users type, the one pass that also converts takes about a
// third off the read (bench/README.md).
template <typename T>
struct Exact;
template <>
struct Exact<double> {
  static constexpr uint64_t kMaxMantissa = uint64_t{1} << 53;
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};
template <>
struct Exact<float> {
  static constexpr uint64_t kMaxMantissa = uint64_t{1} << 24;
  static constexpr float kPowersOfTen[] = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F,
                                           1e6F, 1e7F, 1e8F, 1e9F, 1e10F};
};

// Sets value to +-mantissa * 10^power when the mantissa and the power of ten
// are both exact in T: then one multiplication or division rounds correctly.
template <typename T>
bool exact_value(uint64_t mantissa, int64_t power, bool negative, T& value) {
  using Table = Exact<T>;
  constexpr auto kMaxPower = static_cast<int64_t>(std::size(Table::kPowersOfTen)) - 1;
  if (mantissa > Table::kMaxMantissa || power < -kMaxPower || power > kMaxPower) return false;
  const auto exact = static_cast<T>(mantissa);
  const T power_of_ten = Table::kPowersOfTen[power < 0 ? -power : power];
  value = power < 0 ? exact / power_of_ten : exact * power_of_ten;
  if (negative) value = -value;
  return true;
}

// ---- Eight bytes at a time --------------------------------------------------

constexpr uint64_t kEightZeros = 0x3030303030303030;

uint64_t load_eight(const char* p) {
  uint64_t block;
  std::memcpy(&block, p, sizeof block);
  return block;
}

// True when all eight bytes are '0' to '9'. A byte's high nibble must be 3,
// and so must the high nibble of the byte plus 6; a carry out of a byte can
// only come from a byte that already fails, so it never makes a block pass.
bool is_eight_digits(uint64_t block) {
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  constexpr uint64_t kSixes = 0x0606060606060606;
  constexpr uint64_t kThrees = 0x3333333333333333;
  return ((block & kHighNibbles) | (((block + kSixes) & kHighNibbles) >> 4)) == kThrees;
}

// True when all sixteen bytes at p are digits: two blocks, tested without a
// branch between them.
bool is_sixteen_digits(const char* p) {
  return static_cast<int>(is_eight_digits(load_eight(p))) &
         static_cast<int>(is_eight_digits(load_eight(p + 8)));
}

// Runs over the digits at first, adding them to mantissa.
const char* take_digits(const char* first, const char* last, uint64_t& mantissa) {
  for (; first != last && is_digit(*first); ++first)
    mantissa = mantissa * 10 + static_cast<uint64_t>(*first - '0');
  return first;
}

}  // namespace

// ---- Short decimal ----------------------------------------------------------

template <typename T>
const char* read_short_decimal(const char* first, const char* last, T& value) {
  // Looks no further than a short token can reach, so that a long one costs
  // little before DecimalToken reads it.
  constexpr std::ptrdiff_t kWindow = 32;
  if (last - first > kWindow) last = first + kWindow;
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (p != last && is_sign(*p)) ++p;
  const char* const unsigned_text = p;

  // 1. Mantissa: integer digits, then fraction digits, which lower the power.
  //    Past 19 digits the mantissa may wrap; it is then not used.
  uint64_t mantissa = 0;
  p = take_digits(p, last, mantissa);
  int64_t digits = p - unsigned_text;
  int64_t power = 0;
  if (p != last && *p == '.') {
    const char* const fraction_begin = ++p;
    p = take_digits(p, last, mantissa);
    power = fraction_begin - p;
    digits -= power;
  }
  if (digits == 0) return nullptr;

  // 2. Exponent: a mark with no digits after it is left to DecimalToken.
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool exponent_negative = p != last && *p == '-';
    if (p != last && is_sign(*p)) ++p;
    const char* const exponent_begin = p;
    uint64_t exponent = 0;
    for (; p != last && is_digit(*p); ++p)
      if (exponent < 1000) exponent = exponent * 10 + static_cast<uint64_t>(*p - '0');
    if (p == exponent_begin) return nullptr;
    power += exponent_negative ? -static_cast<int64_t>(exponent) : static_cast<int64_t>(exponent);
  }

  // 3. The token may go on in input not yet read.
  if (p == last) return nullptr;

  // 4. One operation when it is exact; otherwise fast_float converts the bytes
  //    just taken. An overflow is left to DecimalToken, which reports it.
  if (digits <= 19 && exact_value(mantissa, power, negative, value)) return p;
  T converted{};
  fast_float::from_chars(negative ? first : unsigned_text, p, converted);
  if (std::isinf(converted)) return nullptr;
  value = converted;
  return p;
}

template const char* read_short_decimal(const char*, const char*, double&);
template const char* read_short_decimal(const char*, const char*, float&);

// ---- Integer ----------------------------------------------------------------

const char* IntegerToken::take(const char* first, const char* last) {
  if (first != last && !started_) {
    started_ = true;
    if (is_sign(*first)) negative_ = *first++ == '-';
  }
  for (; first != last && is_digit(*first); ++first) {
    has_digit_ = true;
    if (magnitude_ <= kSaturated)
      magnitude_ = magnitude_ * 10 + static_cast<uint64_t>(*first - '0');
  }
  return first;
}

ReadResult<int32_t> IntegerToken::finish() const {
  if (!has_digit_) return {0, ReadStatus::no_number};
  const uint64_t limit = negative_ ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (magnitude_ > limit) {
    return {negative_ ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max(),
            ReadStatus::overflow};
  }
  const auto value = static_cast<int64_t>(magnitude_);
  return {static_cast<int32_t>(negative_ ? -value : value), ReadStatus::ok};
}

// ---- Decimal: grammar -------------------------------------------------------

// One byte at a time, on local copies of the state: every store into digits_
// (a char array) may alias any member, which would otherwise be reloaded
// after each digit.
const char* DecimalToken::take(const char* first, const char* last) {
  Phase phase = phase_;
  size_t count = count_;
  int64_t scale = scale_;
  int64_t exponent = exponent_;
  bool has_digit = has_digit_;
  bool sticky = sticky_;

  // Long runs of mantissa digits go eight at a time wherever every digit of
  // the run is handled alike, as the byte loop below would handle it one by
  // one: leading zeros, kept digits, dropped digits.
  // The byte loop takes the rest: a run's first and last bytes, and the
  // digits where one kind ends and the next begins.
  const auto take_blocks = [&](const char* p) {
    const char* const begin = p;
    const int64_t in_fraction = phase == Phase::fraction_part ? 1 : 0;
    if (count == 0) {
      while (last - p >= 8 && load_eight(p) == kEightZeros) p += 8;
      scale -= in_fraction * (p - begin);
    } else if (count >= kMaxDigits) {
      uint64_t non_zero = 0;
      for (; last - p >= 16 && is_sixteen_digits(p); p += 16)
        non_zero |= (load_eight(p) | load_eight(p + 8)) ^ kEightZeros;
      for (uint64_t block; last - p >= 8 && is_eight_digits(block = load_eight(p)); p += 8)
        non_zero |= block ^ kEightZeros;
      sticky = sticky || non_zero != 0;
      scale += (1 - in_fraction) * (p - begin);
    } else {
      for (; last - p >= 16 && count + 16 <= kMaxDigits && is_sixteen_digits(p);
           p += 16, count += 16)
        std::memcpy(digits_ + count, p, 16);
      for (uint64_t block;
           last - p >= 8 && count + 8 <= kMaxDigits && is_eight_digits(block = load_eight(p));
           p += 8, count += 8)
        std::memcpy(digits_ + count, &block, 8);
      scale -= in_fraction * (p - begin);
    }
    has_digit = has_digit || p != begin;
    return p;
  };

  for (; first != last; ++first) {
    const bool in_mantissa = phase == Phase::integer_part || phase == Phase::fraction_part;
    if (in_mantissa) {
      first = take_blocks(first);
      if (first == last) break;
    }
    const char c = *first;
    if (!is_digit(c)) {
      if (!take_other(c, phase, has_digit)) break;
      continue;
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    if (phase == Phase::start) phase = Phase::integer_part;
    if (phase != Phase::integer_part && phase != Phase::fraction_part) {
      phase = Phase::exponent_digits;
      if (exponent < kExponentLimit) exponent = exponent * 10 + static_cast<int64_t>(digit);
      continue;
    }
    // M * 10^scale keeps the value: leading zeros stay out of M, and so do
    // digits past kMaxDigits. A fraction digit that is kept or is a leading
    // zero lowers the scale; an integer digit left out of M raises it. The
    // scale moves by at most one per byte, so no input that can be typed
    // takes it anywhere near overflow.
    has_digit = true;
    const int64_t in_fraction = phase == Phase::fraction_part ? 1 : 0;
    if (count == 0 && digit == 0) {
      scale -= in_fraction;
    } else if (count < kMaxDigits) {
      digits_[count++] = c;
      scale -= in_fraction;
    } else {
      sticky = sticky || digit != 0;
      scale += 1 - in_fraction;
    }
  }

  phase_ = phase;
  count_ = count;
  scale_ = scale;
  exponent_ = exponent;
  has_digit_ = has_digit;
  sticky_ = sticky;
  return first;
}

// Every byte but a digit: signs, the point and the exponent mark.
bool DecimalToken::take_other(char c, Phase& phase, bool has_digit) {
  switch (phase) {
    case Phase::start:
      phase = Phase::integer_part;
      if (is_sign(c)) {
        negative_ = c == '-';
        return true;
      }
      [[fallthrough]];
    case Phase::integer_part:
    case Phase::fraction_part:
      if (c == '.' && phase == Phase::integer_part) {
        phase = Phase::fraction_part;
        return true;
      }
      if ((c == 'e' || c == 'E') && has_digit) {
        phase = Phase::exponent_mark;
        return true;
      }
      return false;
    case Phase::exponent_mark:
      if (is_sign(c)) {
        exponent_negative_ = c == '-';
        phase = Phase::exponent_sign;
        return true;
      }
      return false;
    case Phase::exponent_sign:
    case Phase::exponent_digits:
      return false;
  }
  return false;
}

// ---- Decimal: conversion ----------------------------------------------------

ReadResult<double> DecimalToken::finish_double() { return finish<double>(); }
ReadResult<float> DecimalToken::finish_float() { return finish<float>(); }

template <typename T>
ReadResult<T> DecimalToken::finish() {
  if (!complete()) return {T{0}, ReadStatus::no_number};
  const T sign = negative_ ? T{-1} : T{1};
  if (count_ == 0) return {sign * T{0}, ReadStatus::ok};

  // 1. A sticky '1' after the kept digits stands for every dropped non-zero
  //    digit: it moves the value off any tie without changing which side of
  //    it the value lies on.
  size_t length = count_;
  int64_t scale = scale_;
  if (sticky_) {
    digits_[length++] = '1';
    scale -= 1;
  }
  // 2. The exponent saturates at 2^40 and the scale moves one step per byte
  //    read, so the sum cannot overflow.
  const int64_t power = scale + (exponent_negative_ ? -exponent_ : exponent_);

  // 3. Convert "d.ddd...e<power of the first digit>": fast_float takes the
  //    digits of a fraction eight at a time, those of an integer one by one.
  //    It gives an infinity for a value too large and zero for one too
  //    small, however far out the power lies.
  std::memmove(digits_ + 2, digits_ + 1, length - 1);
  digits_[1] = '.';
  char* end = digits_ + length + 1;
  *end++ = 'e';
  end = std::to_chars(end, digits_ + sizeof digits_, power + static_cast<int64_t>(length) - 1).ptr;
  T value{};
  fast_float::from_chars(digits_, end, value);
  if (std::isinf(value)) return {sign * std::numeric_limits<T>::max(), ReadStatus::overflow};
  return {sign * value, ReadStatus::ok};
}

}  // namespace quorvane
