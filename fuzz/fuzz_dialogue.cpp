// The whole dialogue on arbitrary input, in memory: it must end, without a
// crash or undefined behaviour, having written a bounded amount of text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialogue/console.h"
#include "run.h"
#include "support/memory_streams.h"

namespace {

// The longest run writes under 400 bytes; far more means a runaway loop.
constexpr size_t kOutputLimit = 4096;

class BoundedSink final : public quorvane::ByteSink {
 public:
  void write(const char*, size_t size) override {
    written_ += size;
    if (written_ > kOutputLimit) std::abort();
  }

 private:
  size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvane::testing::MemorySource source({reinterpret_cast<const char*>(data), size});
  BoundedSink sink;
  quorvane::Console console(source, sink, quorvane::ExponentDigits::three);
  quorvane::run_dialogue(console);
  console.flush();
  return 0;
}
