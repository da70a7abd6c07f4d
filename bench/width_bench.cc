// Display width of cell-sized texts: our measure (the measurement itself, and Width() with its
// shortcuts for one byte and plain ASCII) next to glibc's wcswidth on the same text, decoded to
// wide characters beforehand, in one run.
//
//   BUILD/width_bench --benchmark_min_time=0.5
//
// Compare each row with the Wcswidth row of the same text.

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "table/internal/measure.h"
#include "table/width.h"

namespace {

struct Text {
  const char* name;
  std::string s;
};

// Typical cells of the quote table: a publication time, rates, currency names, and a mix.
const Text kTexts[] = {
    {"Ascii19", "2025-11-04 10:30:00"},
    {"Cjk8", "现汇买入价澳门元"},
    {"Mixed12", "美元 USD 7.1234"},
    {"Mixed36", "中国银行 外汇牌价 USD/CNY 7.1234 (现汇买入价) 澳门元"},
};

const std::string& textOf(const benchmark::State& state) {
  return kTexts[static_cast<size_t>(state.range(0))].s;
}

std::wstring wide(const std::string& s) {
  std::wstring out(s.size() + 1, L'\0');
  const size_t n = std::mbstowcs(out.data(), s.c_str(), out.size());
  out.resize(n == static_cast<size_t>(-1) ? 0 : n);
  return out;
}

void Wcswidth(benchmark::State& state) {
  const std::wstring w = wide(textOf(state));
  for (auto _ : state) {
    benchmark::DoNotOptimize(wcswidth(w.data(), w.size()));
  }
}

void Uncached(benchmark::State& state) {
  const std::string& s = textOf(state);
  const fxq::table::internal::Measure m = fxq::table::internal::processMeasure();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fxq::table::internal::stringWidth(s, m));
  }
}

// The public measure: one-byte texts and plain ASCII answered at once, the rest measured.
void Width(benchmark::State& state) {
  const std::string& s = textOf(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(fxq::table::Width(s));
  }
}

void allTexts(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < std::size(kTexts); ++i) b->Arg(static_cast<int64_t>(i));
  b->ArgName("text");
}

BENCHMARK(Wcswidth)->Apply(allTexts);
BENCHMARK(Uncached)->Apply(allTexts);
BENCHMARK(Width)->Apply(allTexts);

}  // namespace

int main(int argc, char** argv) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) return 1;
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    std::printf("text=%zu: %s \"%s\"\n", i, kTexts[i].name, kTexts[i].s.c_str());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
