/*
 * Buffers text on its way to a sink and turns bytes from a source into numbers and characters. A
 * read first flushes pending output and skips blanks, then feeds a token piece by piece until it
 * refuses a byte or the input ends. The end of input and a failure are tracked separately, so a
 * value cut off by the end still counts and the next read is the one that fails.
 */
#include "dialogue/console.h"

#include <cstring>

#include "dialogue/number_token.h"

namespace quorvane {
namespace {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* skip_spaces(const char* text, const char* last) {
  while (text != last && is_space(*text)) ++text;
  return text;
}

// Stores the value read, whatever it is; false when the read failed.
template <typename T>
bool store(T& field, ReadResult<T> result) {
  // Stored even on failure: 0 when there is no number, the type's limit on overflow.
  field = result.value;
  return result.status == ReadStatus::ok;
}

}  // namespace

Console::Console(ByteSource& input, ByteSink& output, ExponentDigits exponent_digits)
    : source_(input), sink_(output), exponent_digits_(exponent_digits) {}

void Console::write_text(std::string_view text) {
  // With 500 bytes held, 20 more would pass 512, so the held ones go out first. This also keeps
  // the order when a text too long for the buffer is written directly below.
  if (out_size_ + text.size() > sizeof out_buffer_) flush();
  if (text.size() > sizeof out_buffer_) {
    sink_.write(text.data(), text.size());
    return;
  }
  std::memcpy(out_buffer_ + out_size_, text.data(), text.size());
  out_size_ += text.size();
}

void Console::end_line() {
  write_text("\n");
  flush();
}

void Console::write_number(double value) {
  char text[kGeneralFormatCapacity];
  write_text({text, format_general(value, exponent_digits_, text)});
}

void Console::flush() {
  if (out_size_ == 0) return;
  sink_.write(out_buffer_, out_size_);
  out_size_ = 0;
}

bool Console::refill() {
  // Once the source has returned 0 it is not asked again.
  if (at_end_) return false;
  in_begin_ = 0;
  in_end_ = source_.read(in_buffer_, sizeof in_buffer_);
  at_end_ = in_end_ == 0;
  return !at_end_;
}

bool Console::fill() { return in_begin_ != in_end_ || refill(); }

bool Console::begin_read() {
  if (failed_) return false;
  if (at_end_) {
    failed_ = true;
    return false;
  }
  // The prompt has to be visible before fill() may wait for typing.
  flush();
  while (fill()) {
    const char* const first = in_buffer_ + in_begin_;
    const char* const last = in_buffer_ + in_end_;
    const char* const text = skip_spaces(first, last);
    in_begin_ += static_cast<size_t>(text - first);
    if (text != last) return true;
  }
  failed_ = true;
  return false;
}

// The token stops short of the buffered bytes when it is over; when it takes
// them all, it may go on in the next piece of input.
template <typename Token>
void Console::scan(Token& token) {
  while (fill()) {
    const char* const first = in_buffer_ + in_begin_;
    const char* const last = in_buffer_ + in_end_;
    const char* const stop = token.take(first, last);
    in_begin_ += static_cast<size_t>(stop - first);
    // The refused byte stays unread for the next read: in "3+4" the number stops at '+', which the
    // character read then takes. "12" followed by "34\n" in the next piece still gives 1234.
    if (stop != last) return;
  }
}

void Console::read(int32_t& field) {
  if (!begin_read()) return;
  IntegerToken token;
  scan(token);
  if (!store(field, token.finish())) failed_ = true;
}

template <typename T>
void Console::read_decimal(T& field) {
  if (!begin_read()) return;
  DecimalToken token;
  scan(token);
  if (!store(field, token.finish<T>())) failed_ = true;
}

void Console::read(double& field) { read_decimal(field); }
void Console::read(float& field) { read_decimal(field); }

void Console::read(char& field) {
  if (!begin_read()) return;
  // begin_read() has left at least one byte here, and it is not a blank.
  field = in_buffer_[in_begin_++];
}

}  // namespace quorvane
