// Reading one number through the console (grammar, conversion and stream
// state) against bare fast_float::from_chars, std::from_chars and strtod on
// the same bytes: a token and the line break typed after it.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>

#include "dialogue/console.h"
#include "fastest.h"
#include "support/memory_streams.h"

namespace {

std::string long_token() {
  std::string digits;
  for (int i = 0; i < 800; ++i) digits += static_cast<char>('0' + (i * 7 + 3) % 10);
  return digits.insert(1, ".") + "e-5\n";
}

const std::string& token(int index) {
  static const std::string tokens[] = {"3.5\n", "10000\n", "-1.5e-7\n", long_token()};
  return tokens[index];
}

void set_label(benchmark::State& state) {
  const std::string& text = token(static_cast<int>(state.range(0)));
  state.SetLabel(text.size() > 20 ? std::to_string(text.size() - 5) + " digits"
                                  : text.substr(0, text.size() - 1));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

constexpr int kTokens = 1000;

std::string many_tokens(const benchmark::State& state) {
  std::string input;
  for (int i = 0; i < kTokens; ++i) input += token(static_cast<int>(state.range(0)));
  return input;
}

// Many reads from one console, as a run makes them, so that what is timed is
// the read itself: skipping blanks, the grammar, conversion and state.
template <typename T>
void BM_Console(benchmark::State& state) {
  const std::string input = many_tokens(state);
  quorvane::testing::MemorySink sink;
  auto source = std::make_unique<quorvane::testing::MemorySource>(input);
  auto console =
      std::make_unique<quorvane::Console>(*source, sink, quorvane::ExponentDigits::three);
  int left = kTokens;
  for (auto _ : state) {
    if (left-- == 0) {
      state.PauseTiming();
      source = std::make_unique<quorvane::testing::MemorySource>(input);
      console = std::make_unique<quorvane::Console>(*source, sink, quorvane::ExponentDigits::three);
      left = kTokens - 1;
      state.ResumeTiming();
    }
    T value{};
    console->read(value);
    benchmark::DoNotOptimize(value);
  }
  set_label(state);
}

template <typename T>
void BM_FromChars(benchmark::State& state) {
  const std::string& text = token(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    T value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    benchmark::DoNotOptimize(value);
  }
  set_label(state);
}

template <typename T>
void BM_FastFloat(benchmark::State& state) {
  const std::string& text = token(static_cast<int>(state.range(0)));
  // Inlined, the whole conversion would be hoisted out of the loop: read
  // through a volatile, the bytes are new to the compiler each time.
  const char* volatile source = text.data();
  for (auto _ : state) {
    const char* const first = source;
    T value{};
    fast_float::from_chars(first, first + text.size(), value);
    benchmark::DoNotOptimize(value);
  }
  set_label(state);
}

// fast_float through the same input as the console: each token where the
// last one ended, past its line break. Reads in a run depend on each other so;
// one token converted over and over, each time independently, lets the
// processor overlap the conversions.
template <typename T>
void BM_FastFloatInSequence(benchmark::State& state) {
  const std::string input = many_tokens(state);
  const char* const end = input.data() + input.size();
  const char* next = input.data();
  for (auto _ : state) {
    if (next == end) next = input.data();
    T value{};
    next = fast_float::from_chars(next, end, value).ptr + 1;
    benchmark::DoNotOptimize(value);
  }
  set_label(state);
}

void BM_Strtod(benchmark::State& state) {
  const std::string& text = token(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  set_label(state);
}

// Every token, with the fastest repetition reported too.
void every_token(benchmark::internal::Benchmark* benchmark) {
  benchmark->DenseRange(0, 3)->ComputeStatistics("min", quorvane::bench::fastest);
}

BENCHMARK_TEMPLATE(BM_Console, double)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_FastFloat, double)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_FastFloatInSequence, double)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_FromChars, double)->Apply(every_token);
BENCHMARK(BM_Strtod)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_Console, float)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_FastFloat, float)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_FastFloatInSequence, float)->Apply(every_token);
BENCHMARK_TEMPLATE(BM_FromChars, float)->Apply(every_token);

}  // namespace

BENCHMARK_MAIN();
