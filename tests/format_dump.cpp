// Writes the general format of many values, one "<bits> <text>" line each,
// for a check against a reference written apart from the program
// (tests/format_check.py). The web build uses it, where the format rests on
// the C library's printf instead of std::to_chars.
//
// The values: random bit patterns (every kind of double: NaN, infinities,
// subnormals, the whole exponent range), random singles widened, values of
// the sizes people type, and exact ties at the sixth digit.
//
// Usage: format_dump COUNT
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogue/number_format.h"

namespace {

// SplitMix64: a fixed sequence, the same on every platform.
uint64_t next(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

double from_bits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float single_from_bits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double value_number(uint64_t& state, long i) {
  const uint64_t random = next(state);
  switch (i % 4) {
    case 0:
      return from_bits(random);
    case 1:
      return single_from_bits(static_cast<uint32_t>(random));
    case 2: {
      // Between 1e-6 and 1e9, as typed and computed.
      const double unit = static_cast<double>(random >> 11) / 9007199254740992.0;
      double scaled = 1e-6;
      for (uint64_t k = random % 16; k > 0; --k) scaled *= 10;
      return unit * scaled;
    }
    default: {
      // A six-digit number with a 5 after it: 1234565, 123456.5, 12345650.
      const auto six = static_cast<double>(100000 + random % 900000);
      const double tie = six * 10 + 5;
      return (random >> 32) % 3 == 0 ? tie / 10 : (random >> 32) % 3 == 1 ? tie : tie * 10;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  uint64_t state = 2026;
  for (long i = 0; i < count; ++i) {
    const double value = value_number(state, i);
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[quorvane::kGeneralFormatCapacity];
    const size_t length = quorvane::format_general(value, quorvane::ExponentDigits::three, text);
    std::printf("%016" PRIx64 " %.*s\n", bits, static_cast<int>(length), text);
  }
  return 0;
}
