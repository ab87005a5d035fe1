#include "dialogue/number_token.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

}  // namespace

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

const char* DecimalToken::take(const char* first, const char* last) {
  for (; first != last; ++first) {
    if (is_digit(*first)) {
      take_digit(*first);
    } else if (!take_other(*first)) {
      break;
    }
  }
  return first;
}

void DecimalToken::take_digit(char c) {
  if (phase_ == Phase::start) phase_ = Phase::integer_part;
  const auto digit = static_cast<int64_t>(c - '0');
  if (phase_ != Phase::integer_part && phase_ != Phase::fraction_part) {
    phase_ = Phase::exponent_digits;
    if (exponent_ < kExponentLimit) exponent_ = exponent_ * 10 + digit;
    return;
  }
  // M * 10^scale keeps the value: leading zeros stay out of M, and so do
  // digits past kMaxDigits. A fraction digit that is kept or is a leading
  // zero lowers the scale; an integer digit left out of M raises it. The
  // scale moves by at most one per byte, so no input that can be typed takes
  // it anywhere near overflow.
  has_digit_ = true;
  const bool in_fraction = phase_ == Phase::fraction_part;
  if (count_ == 0 && digit == 0) {
    if (in_fraction) --scale_;
  } else if (count_ < kMaxDigits) {
    digits_[count_++] = c;
    if (in_fraction) --scale_;
  } else {
    sticky_ = sticky_ || digit != 0;
    if (!in_fraction) ++scale_;
  }
}

// Every byte but a digit: signs, the point and the exponent mark.
bool DecimalToken::take_other(char c) {
  switch (phase_) {
    case Phase::start:
      phase_ = Phase::integer_part;
      if (is_sign(c)) {
        negative_ = c == '-';
        return true;
      }
      [[fallthrough]];
    case Phase::integer_part:
    case Phase::fraction_part:
      if (c == '.' && phase_ == Phase::integer_part) {
        phase_ = Phase::fraction_part;
        return true;
      }
      if ((c == 'e' || c == 'E') && has_digit_) {
        phase_ = Phase::exponent_mark;
        return true;
      }
      return false;
    case Phase::exponent_mark:
      if (is_sign(c)) {
        exponent_negative_ = c == '-';
        phase_ = Phase::exponent_sign;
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

template ReadResult<double> DecimalToken::finish();
template ReadResult<float> DecimalToken::finish();

}  // namespace quorvane
