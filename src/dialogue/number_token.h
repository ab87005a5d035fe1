// Grammar and conversion of typed numbers.
//
// A token is fed the input in pieces with take(), which consumes the longest
// prefix that continues the token and returns where it stopped; stopping
// before the end of a piece means the token is over, and the byte there stays
// in the input. finish() then gives the value and whether the read succeeded.
// Both tokens keep bounded state however long the token is (no allocation)
// and work in time linear in its length.
//
// Integer:  [+-]? digits
// Decimal:  [+-]? digits? ('.' digits?)? (('e'|'E') [+-]? digits)?
//           with at least one mantissa digit; an exponent mark counts only
//           after a mantissa digit, and a sign only at the start or right
//           after the exponent mark.
//
// Decimal values are rounded correctly (to nearest, ties to even) straight
// from the decimal text to the target type by fast_float: subnormals are
// exact, and a single is never rounded through a double first. The C++
// library's from_chars is not used: some still in use lack it for floating
// point or report every subnormal as out of range.
#pragma once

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

class IntegerToken {
 public:
  const char* take(const char* first, const char* last);
  ReadResult<int32_t> finish() const;

 private:
  // Saturates just above the largest magnitude, so any length stays bounded.
  static constexpr uint64_t kSaturated = uint64_t{1} << 32;
  uint64_t magnitude_ = 0;
  bool started_ = false;
  bool negative_ = false;
  bool has_digit_ = false;
};

class DecimalToken {
 public:
  const char* take(const char* first, const char* last);
  // For T double or float.
  template <typename T>
  ReadResult<T> finish();

 private:
  // The rounding of a decimal to a double is decided by its first 768
  // significant digits and whether any digit after them is non-zero; a single
  // needs far fewer. Digits beyond this many are only remembered as "sticky".
  static constexpr size_t kMaxDigits = 800;
  // Typed exponents saturate here: far beyond any type's range, far from
  // int64 overflow.
  static constexpr int64_t kExponentLimit = int64_t{1} << 40;

  enum class Phase {
    start,
    integer_part,
    fraction_part,
    exponent_mark,
    exponent_sign,
    exponent_digits
  };

  void take_digit(char c);
  bool take_other(char c);
  bool complete() const {
    return has_digit_ && phase_ != Phase::exponent_mark && phase_ != Phase::exponent_sign;
  }

  // The value is M * 10^scale_ * 10^(+-exponent_), M being the significant
  // digits kept in digits_ (no leading zeros, at most kMaxDigits of them).
  // The digits, a sticky '1', and room for a point, "e" and a power.
  char digits_[kMaxDigits + 1 + 1 + 24];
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
