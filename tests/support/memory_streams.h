// In-memory stand-ins for standard input and output, for driving a Console.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "dialogue/console.h"

namespace quorvane::testing {

// Hands out the bytes at most `chunk` at a time, as a terminal hands out lines.
// on_read, when set, runs before every read (to look at what was flushed).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, size_t chunk = static_cast<size_t>(-1))
      : bytes_(bytes), chunk_(chunk) {}

  size_t read(char* buffer, size_t capacity) override {
    ++reads_;
    if (on_read) on_read();
    const size_t size = std::min({capacity, chunk_, bytes_.size()});
    std::copy_n(bytes_.begin(), size, buffer);
    bytes_.remove_prefix(size);
    return size;
  }

  int reads() const { return reads_; }
  std::function<void()> on_read;

 private:
  std::string_view bytes_;
  size_t chunk_;
  int reads_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  void write(const char* data, size_t size) override { text.append(data, size); }
  std::string text;
};

}  // namespace quorvane::testing
