// The number format on arbitrary double bit patterns (and the single in their
// first four bytes, widened) against a reference built on glibc's exact
// printf("%.5e").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogue/number_format.h"
#include "support/reference_format.h"

namespace {

void check(double value) {
  for (const auto digits : {quorvane::ExponentDigits::three, quorvane::ExponentDigits::two}) {
    char text[quorvane::kGeneralFormatCapacity];
    const std::string ours(text, quorvane::format_general(value, digits, text));
    const std::string expected = quorvane::testing::reference_format(value, digits);
    if (ours != expected) {
      std::fprintf(stderr, "%a: wrote %s, expected %s\n", value, ours.c_str(), expected.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(double)) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  check(value);
  float single;
  std::memcpy(&single, data, sizeof single);
  check(single);
  return 0;
}
