// The reader on arbitrary input against a separately written reference
// (a plain grammar scan plus glibc's strtoll/strtod/strtof). The first byte
// picks two reads (integer, double, single or character) and how many bytes
// the input hands out at a time; every remaining byte is then drained with
// character reads, so the value's bits, the stream state and what each read
// consumed all have to agree.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dialogue/console.h"
#include "support/memory_streams.h"
#include "support/reference_reader.h"

namespace {

// Bit for bit: tells -0 from 0 and compares NaNs.
template <typename T>
bool same_bits(const T& a, const T& b) {
  std::array<unsigned char, sizeof(T)> a_bytes{};
  std::array<unsigned char, sizeof(T)> b_bytes{};
  std::memcpy(a_bytes.data(), &a, sizeof(T));
  std::memcpy(b_bytes.data(), &b, sizeof(T));
  return a_bytes == b_bytes;
}

template <typename T>
void check_same(const T& ours, const T& reference, bool ours_failed, bool reference_failed) {
  if (!same_bits(ours, reference) || ours_failed != reference_failed) {
    std::fprintf(stderr, "mismatch: value %s, failed %d vs %d\n",
                 same_bits(ours, reference) ? "same" : "differs", ours_failed, reference_failed);
    std::abort();
  }
}

template <typename T>
void read_both(quorvane::Console& console, quorvane::testing::ReferenceReader& reference) {
  T ours{};
  T expected{};
  console.read(ours);
  reference.read(expected);
  check_same(ours, expected, console.failed(), reference.failed());
}

void read_kind(int kind, quorvane::Console& console,
               quorvane::testing::ReferenceReader& reference) {
  switch (kind) {
    case 0:
      return read_both<int32_t>(console, reference);
    case 1:
      return read_both<double>(console, reference);
    case 2:
      return read_both<float>(console, reference);
    default:
      return read_both<char>(console, reference);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t plan = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // Pieces of every size make the reader resume a token at any byte of it.
  constexpr size_t kChunks[] = {1, 3, 8, 13, 16, 64, 1000, static_cast<size_t>(-1)};

  quorvane::testing::MemorySource source(input, kChunks[(plan >> 4) & 7]);
  quorvane::testing::MemorySink sink;
  quorvane::Console console(source, sink, quorvane::ExponentDigits::three);
  quorvane::testing::ReferenceReader reference(input);

  read_kind(plan & 3, console, reference);
  read_kind((plan >> 2) & 3, console, reference);
  while (!reference.failed()) read_both<char>(console, reference);
  read_both<char>(console, reference);  // both stay failed
  return 0;
}
