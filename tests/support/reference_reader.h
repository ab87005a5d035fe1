// A reference for reading: a plain scan of the token grammar over a whole
// input held in memory, with glibc's strtol/strtod/strtof converting the
// token once it is known to be valid. Written apart from the program's
// byte-at-a-time reader, to be compared with it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace quorvane::testing {

class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view input) : input_(input) {}

  bool failed() const { return failed_; }

  void read(int32_t& field) {
    if (!start()) return;
    const size_t begin = position_;
    if (at("+-")) ++position_;
    const size_t digits = skip_digits();
    finish_token();
    if (digits == 0) return fail(field, 0);
    const std::string token(input_.substr(begin, position_ - begin));
    errno = 0;
    const long long value = std::strtoll(token.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) {
      return fail(field, token[0] == '-' ? INT32_MIN : INT32_MAX);
    }
    field = static_cast<int32_t>(value);
  }

  void read(double& field) {
    read_decimal(field, [](const char* s) { return std::strtod(s, nullptr); });
  }
  void read(float& field) {
    read_decimal(field, [](const char* s) { return std::strtof(s, nullptr); });
  }

  void read(char& field) {
    if (!start()) return;
    field = input_[position_++];
  }

 private:
  bool at(const char* set) const {
    return position_ < input_.size() &&
           std::string_view(set).find(input_[position_]) != std::string_view::npos;
  }

  size_t skip_digits() {
    const size_t begin = position_;
    while (at("0123456789")) ++position_;
    return position_ - begin;
  }

  // A read on a failed stream, or after the input ended, does nothing.
  bool start() {
    if (failed_ || at_end_) {
      failed_ = true;
      return false;
    }
    while (at(" \t\n\v\f\r")) ++position_;
    if (position_ == input_.size()) failed_ = true;
    return !failed_;
  }

  // Looking past the token's last byte finds the end of the input, if it is there.
  void finish_token() { at_end_ = position_ == input_.size(); }

  template <typename T>
  void fail(T& field, T value) {
    field = value;
    failed_ = true;
  }

  template <typename T, typename Convert>
  void read_decimal(T& field, Convert convert) {
    if (!start()) return;
    const size_t begin = position_;
    if (at("+-")) ++position_;
    size_t digits = skip_digits();
    if (at(".")) {
      ++position_;
      digits += skip_digits();
    }
    bool exponent_complete = true;
    if (digits > 0 && at("eE")) {
      ++position_;
      if (at("+-")) ++position_;
      exponent_complete = skip_digits() > 0;
    }
    finish_token();
    if (digits == 0 || !exponent_complete) return fail(field, T{0});

    const std::string token(input_.substr(begin, position_ - begin));
    const T value = convert(token.c_str());
    if (value == std::numeric_limits<T>::infinity())
      return fail(field, std::numeric_limits<T>::max());
    if (value == -std::numeric_limits<T>::infinity())
      return fail(field, -std::numeric_limits<T>::max());
    field = value;
  }

  std::string_view input_;
  size_t position_ = 0;
  bool failed_ = false;
  bool at_end_ = false;
};

}  // namespace quorvane::testing
