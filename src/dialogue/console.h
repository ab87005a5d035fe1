// The console: every exchange with the user goes through one Console.
//
// Writing: catalogue texts, line breaks and numbers in the general format,
// buffered and flushed at every line break and before every read.
//
// Reading: integers, doubles, singles and single bytes, after skipping white
// space. The input has one state for the whole run: once a read finds no
// number, a number out of range or the end of the input, the stream is failed
// and every later read returns at once, leaving its field unchanged. When the
// input ends right after a value, the value is kept and the next read fails.
//
// Memory is fixed: one input and one output buffer, whatever the input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_stream.h"
#include "dialogue/number_format.h"

namespace quorvane {

class Console {
 public:
  Console(ByteSource& input, ByteSink& output, ExponentDigits exponent_digits);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void write_text(std::string_view text);
  // Writes a line break and flushes.
  void end_line();
  // Writes the value in the general format; singles are widened exactly first.
  void write_number(double value);
  void flush();

  void read(int32_t& field);
  void read(double& field);
  void read(float& field);
  void read(char& field);
  bool failed() const { return failed_; }
  // What the console took from its source and no read has consumed: at the
  // end of a run, the rest of the last piece of input (",000\n" of a
  // principal typed as "10,000"). It stays valid until the next read.
  std::string_view unread() const { return {in_buffer_ + in_begin_, in_end_ - in_begin_}; }

 private:
  // Flushes output and skips white space; false when nothing can be read.
  bool begin_read();
  // Makes unread input available, waiting if need be; false at the end.
  bool fill();
  bool refill();
  template <typename Token>
  void scan(Token& token);
  template <typename T>
  void read_decimal(T& field);

  ByteSource& source_;
  ByteSink& sink_;
  const ExponentDigits exponent_digits_;
  bool failed_ = false;
  bool at_end_ = false;
  size_t in_begin_ = 0;
  size_t in_end_ = 0;
  size_t out_size_ = 0;
  char in_buffer_[16384];
  char out_buffer_[512];
};

}  // namespace quorvane
