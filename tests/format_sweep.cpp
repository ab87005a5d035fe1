// Exhaustive and bulk checks of the number format against the printf-based
// reference, too long for the regular suite (tens of minutes on two cores):
//
//   format_sweep singles   every one of the 2^32 single bit patterns, widened
//   format_sweep doubles   every power of two and of ten with its neighbours,
//                          every exact six-digit tie that is a double, and
//                          10^8 random bit patterns
//
// Work is split across all hardware threads. Prints what was checked, the
// first mismatches if any, and the time taken; exits 1 on any mismatch.
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialogue/number_format.h"
#include "support/reference_format.h"

namespace {

using quorvane::ExponentDigits;

std::atomic<uint64_t> checked{0};
std::atomic<uint64_t> mismatches{0};
std::mutex report_lock;

void check(double value, ExponentDigits digits) {
  checked.fetch_add(1, std::memory_order_relaxed);
  char text[quorvane::kGeneralFormatCapacity];
  const std::string ours(text, quorvane::format_general(value, digits, text));
  const std::string expected = quorvane::testing::reference_format(value, digits);
  if (ours != expected && mismatches++ < 20) {
    const std::lock_guard<std::mutex> lock(report_lock);
    std::printf("MISMATCH %a: wrote %s, expected %s\n", value, ours.c_str(), expected.c_str());
  }
}

void check_both(double value) {
  check(value, ExponentDigits::three);
  check(value, ExponentDigits::two);
}

// Runs work(i) for i in [0, count) across all hardware threads.
void parallel_for(uint64_t count, const std::function<void(uint64_t)>& work) {
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([=, &work] {
      for (uint64_t i = t; i < count; i += threads) work(i);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

void sweep_singles() {
  parallel_for(uint64_t{1} << 32, [](uint64_t i) {
    const auto pattern = static_cast<uint32_t>(i);
    float single;
    std::memcpy(&single, &pattern, sizeof single);
    check(single, ExponentDigits::three);
  });
}

// A well-mixed 64-bit pattern for each index, whichever thread takes it.
uint64_t splitmix64(uint64_t index) {
  uint64_t z = index * 0x9e3779b97f4a7c15 + 0x9e3779b97f4a7c15;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

void check_with_neighbours(double value) {
  for (const double v : {value, std::nextafter(value, 0.0), std::nextafter(value, INFINITY)}) {
    check_both(v);
    check_both(-v);
  }
}

// m * 10^k with m a seven-digit number ending in 5 lies exactly halfway
// between two six-digit neighbours. It is a double when m * 5^k < 2^53 (k >= 0)
// or when 5^-k divides m (k < 0): then it is (m * 5^k) * 2^k, or
// (m / 5^-k) * 2^k, with an integer below 2^53.
void sweep_ties() {
  parallel_for(900000, [](uint64_t i) {
    const uint64_t m = 1000005 + 10 * i;
    uint64_t scaled = m;
    for (int k = 0; scaled < (uint64_t{1} << 53); ++k, scaled *= 5) {
      check_both(std::ldexp(static_cast<double>(scaled), k));
    }
    uint64_t divided = m;
    for (int k = -1; divided % 5 == 0; --k) {
      divided /= 5;
      check_both(std::ldexp(static_cast<double>(divided), k));
    }
  });
}

void sweep_doubles() {
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    check_with_neighbours(std::ldexp(1.0, exponent));
  }
  for (int exponent = -323; exponent <= 308; ++exponent) {
    check_with_neighbours(std::strtod(("1e" + std::to_string(exponent)).c_str(), nullptr));
  }
  sweep_ties();
  parallel_for(100000000, [](uint64_t i) {
    const uint64_t pattern = splitmix64(i);
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    check_both(value);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "singles" && mode != "doubles") {
    std::fprintf(stderr, "usage: %s singles|doubles\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  if (mode == "singles") {
    sweep_singles();
  } else {
    sweep_doubles();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%s: %" PRIu64 " values checked, %" PRIu64 " mismatches, %.0f s on %u threads\n",
              mode.c_str(), checked.load(), mismatches.load(), elapsed.count(),
              std::thread::hardware_concurrency());
  return mismatches == 0 ? 0 : 1;
}
