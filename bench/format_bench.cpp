// Writing typical results in the general format against snprintf("%g") and
// bare std::to_chars with six significant digits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>

#include "dialogue/number_format.h"
#include "fastest.h"

namespace {

// The second value must be rounded to print as 1050. The third has decimal exponent 6, so it takes
// exponent notation and format_general widens e+06 to e+006. The last two are subnormal, and their
// exponents already have three digits.
const double kValues[] = {11050, 1050.0000000000002, 1.105e6, 1.0F / 3.0F, 5e-324, 1e-310};
// Must keep the order of kValues, since one index picks from both.
const char* const kLabels[] = {"11050", "1050.0000000000002", "1.105e6", "1/3 single", "5e-324",
                               "1e-310"};

void BM_FormatGeneral(benchmark::State& state) {
  const double value = kValues[state.range(0)];
  char text[quorvane::kGeneralFormatCapacity];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvane::format_general(value, quorvane::ExponentDigits::three, text));
    // Makes the bytes in text count as used in each pass; DoNotOptimize covers just the returned
    // length.
    benchmark::ClobberMemory();
  }
  state.SetLabel(kLabels[state.range(0)]);
}

void BM_Snprintf(benchmark::State& state) {
  const double value = kValues[state.range(0)];
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%g", value));
    benchmark::ClobberMemory();
  }
  state.SetLabel(kLabels[state.range(0)]);
}

void BM_ToChars(benchmark::State& state) {
  const double value = kValues[state.range(0)];
  char text[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kLabels[state.range(0)]);
}

// Every value, with the fastest repetition reported too.
void every_value(benchmark::internal::Benchmark* benchmark) {
  // Both ends are included, so 5 is the last index of kValues and must change with its size.
  benchmark->DenseRange(0, 5)->ComputeStatistics("min", quorvane::bench::fastest);
}

BENCHMARK(BM_FormatGeneral)->Apply(every_value);
BENCHMARK(BM_Snprintf)->Apply(every_value);
BENCHMARK(BM_ToChars)->Apply(every_value);

}  // namespace

BENCHMARK_MAIN();
