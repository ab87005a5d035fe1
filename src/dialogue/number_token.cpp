#include "dialogue/number_token.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorvane {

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

ReadResult<double> DecimalToken::finish_double() { return finish<double>(); }
ReadResult<float> DecimalToken::finish_float() { return finish<float>(); }

template <typename T>
ReadResult<T> DecimalToken::finish() {
  if (!complete()) return {T{0}, ReadStatus::no_number};
  const T sign = negative_ ? T{-1} : T{1};
  const T largest = sign * std::numeric_limits<T>::max();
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
  // 2. Both terms are below 2^41 in magnitude, so the sum cannot overflow.
  const int64_t power = scale + (exponent_negative_ ? -exponent_ : exponent_);
  // 3. Decimal exponent of the first digit: far outside the range of every
  //    type it settles the result without converting.
  const int64_t leading = power + static_cast<int64_t>(length) - 1;
  if (leading > 400) return {largest, ReadStatus::overflow};
  if (leading < -400) return {sign * T{0}, ReadStatus::ok};

  // 4. Convert "digits e power"; from_chars reports both a result too large and
  //    one that rounds to zero as out of range, and the exponent tells which.
  char* end = digits_ + length;
  *end++ = 'e';
  end = std::to_chars(end, digits_ + sizeof digits_, power).ptr;
  T value{};
  const auto [ptr, error] = std::from_chars(digits_, end, value);
  (void)ptr;
  if (error == std::errc::result_out_of_range) {
    if (leading >= 0) return {largest, ReadStatus::overflow};
    return {sign * T{0}, ReadStatus::ok};
  }
  return {sign * value, ReadStatus::ok};
}

}  // namespace quorvane
