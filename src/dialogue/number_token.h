// Grammar and conversion of typed numbers, one byte at a time.
//
// A token is fed with push() until push() returns false; the byte that was
// refused is not part of the token and stays in the input. finish() then
// gives the value and whether the read succeeded. Both tokens keep bounded
// state however many bytes they are fed (no allocation), and run in time
// linear in the token's length.
//
// Integer:  [+-]? digits
// Decimal:  [+-]? digits? ('.' digits?)? (('e'|'E') [+-]? digits)?
//           with at least one mantissa digit; an exponent mark counts only
//           after a mantissa digit, and a sign only at the start or right
//           after the exponent mark.
//
// Decimal values are rounded correctly (to nearest, ties to even) straight
// from the decimal text to the target type; a single is never rounded through
// a double first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quorvane {

enum class ReadStatus {
  ok,         // a value was read; a value too small for its type is a subnormal or signed zero
  no_number,  // nothing that forms a number (empty, lone sign or point, mark without digits): 0
  overflow,   // beyond the type's range: the largest finite value with the number's sign
};

template <typename T>
struct ReadResult {
  T value;
  ReadStatus status;
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

class IntegerToken {
 public:
  bool push(char c) {
    if (!started_) {
      started_ = true;
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        return true;
      }
    }
    if (!is_digit(c)) return false;
    has_digit_ = true;
    // Saturate just above the largest magnitude so any length stays bounded.
    if (magnitude_ <= kSaturated) magnitude_ = magnitude_ * 10 + static_cast<uint64_t>(c - '0');
    return true;
  }

  ReadResult<int32_t> finish() const;

 private:
  static constexpr uint64_t kSaturated = uint64_t{1} << 32;
  uint64_t magnitude_ = 0;
  bool started_ = false;
  bool negative_ = false;
  bool has_digit_ = false;
};

class DecimalToken {
 public:
  bool push(char c) {
    switch (phase_) {
      case Phase::start:
        phase_ = Phase::integer_part;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          return true;
        }
        return push_mantissa(c);
      case Phase::integer_part:
      case Phase::fraction_part:
        return push_mantissa(c);
      case Phase::exponent_mark:
        if (c == '+' || c == '-') {
          exponent_negative_ = c == '-';
          phase_ = Phase::exponent_sign;
          return true;
        }
        return push_exponent_digit(c);
      case Phase::exponent_sign:
      case Phase::exponent_digits:
        return push_exponent_digit(c);
    }
    return false;
  }

  ReadResult<double> finish_double();
  ReadResult<float> finish_float();

 private:
  // The rounding of a decimal to a double is decided by its first 768
  // significant digits and whether any digit after them is non-zero; a single
  // needs far fewer. Digits beyond this many are only remembered as "sticky".
  static constexpr size_t kMaxDigits = 800;
  // Exponents saturate here: far beyond any type's range, far from int64 overflow.
  static constexpr int64_t kExponentLimit = int64_t{1} << 40;

  enum class Phase {
    start,
    integer_part,
    fraction_part,
    exponent_mark,
    exponent_sign,
    exponent_digits
  };

  bool push_mantissa(char c) {
    if (is_digit(c)) {
      has_digit_ = true;
      add_digit(c);
      return true;
    }
    if (c == '.' && phase_ == Phase::integer_part) {
      phase_ = Phase::fraction_part;
      return true;
    }
    if ((c == 'e' || c == 'E') && has_digit_) {
      phase_ = Phase::exponent_mark;
      return true;
    }
    return false;
  }

  // Keeps the digits as an integer M and a power of ten so that the value is
  // M * 10^scale_. Leading zeros stay out of M, and so do digits past kMaxDigits.
  void add_digit(char c) {
    const bool leading_zero = count_ == 0 && c == '0';
    const bool dropped = !leading_zero && count_ == kMaxDigits;
    if (dropped) {
      sticky_ = sticky_ || c != '0';
    } else if (!leading_zero) {
      digits_[count_++] = c;
    }
    // A fraction digit that is kept, or is a leading zero, lowers the scale;
    // an integer digit left out of M raises it.
    const bool in_fraction = phase_ == Phase::fraction_part;
    if (in_fraction && !dropped) scale_ = std::max(scale_ - 1, -kExponentLimit);
    if (!in_fraction && dropped) scale_ = std::min(scale_ + 1, kExponentLimit);
  }

  bool push_exponent_digit(char c) {
    if (!is_digit(c)) return false;
    phase_ = Phase::exponent_digits;
    if (exponent_ < kExponentLimit) exponent_ = exponent_ * 10 + (c - '0');
    return true;
  }

  bool complete() const {
    return has_digit_ && phase_ != Phase::exponent_mark && phase_ != Phase::exponent_sign;
  }

  template <typename T>
  ReadResult<T> finish();

  // digits, a sticky '1', 'e', sign and the exponent's digits
  char digits_[kMaxDigits + 1 + 24];
  size_t count_ = 0;
  int64_t scale_ = 0;
  int64_t exponent_ = 0;
  Phase phase_ = Phase::start;
  bool negative_ = false;
  bool exponent_negative_ = false;
  bool has_digit_ = false;
  bool sticky_ = false;
};

}  // namespace quorvane
