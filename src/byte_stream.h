// The two ends of the console: where its bytes come from and where they go.
// The platform layer gives it standard input and output; tests give it memory.
#pragma once

#include <cstddef>

namespace quorvane {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to capacity bytes, waiting if need be; 0 means the input has ended.
  virtual size_t read(char* buffer, size_t capacity) = 0;
};

// Write errors are not reported.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const char* data, size_t size) = 0;
};

}  // namespace quorvane
