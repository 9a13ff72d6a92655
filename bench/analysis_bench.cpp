// Building the analysis window and the dispersion bands of the longest view (KN = 987, 988 rows,
// 1976 trend fits of 144 bars) on a full 100001-bar series, beside the floor any such build has
// to pay (1976 plain dot products of 144 doubles) and the cost of the general fit routine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include "analysis/dispersion.h"
#include "analysis/window_table.h"
#include "quotes/quote_file.h"

namespace {

constexpr int kKn = 987;

// A seeded random walk of closes with a bar around each; dates one day apart.
quotes::PriceSeries makeSeries() {
  quotes::PriceSeries series(quotes::kPriceColumns, quotes::kPriceSeriesCapacity);
  std::mt19937 engine(20190628u);
  std::normal_distribution<double> step(0.0, 0.01);
  std::uniform_real_distribution<double> spread(0.0, 0.02);
  double close = 3000.0;
  for (std::size_t k = 0; k < series.rows(); ++k) {
    const double open = close;
    close *= 1.0 + step(engine);
    series(quotes::kDate, k) = 30000.0 + static_cast<double>(k);
    series(quotes::kOpen, k) = open;
    series(quotes::kHigh, k) = std::max(open, close) * (1.0 + spread(engine));
    series(quotes::kLow, k) = std::min(open, close) * (1.0 - spread(engine));
    series(quotes::kClose, k) = close;
    series(quotes::kVolume, k) = 1e8 * (1.0 + spread(engine));
  }
  return series;
}

const quotes::PriceSeries& series() {
  static const quotes::PriceSeries bars = makeSeries();
  return bars;
}

// The bars of the newest view, KN + 1 of them.
long firstViewBar() { return static_cast<long>(series().rows()) - 1 - kKn; }

void BM_BuildWindowAndDispersionKn987(benchmark::State& state) {
  for (auto _ : state) {
    analysis::WindowTable window = analysis::buildWindowTable(series(), kKn, 0);
    analysis::DispersionTable dispersion = analysis::buildDispersionTable(series(), kKn, 0);
    benchmark::DoNotOptimize(window);
    benchmark::DoNotOptimize(dispersion);
  }
}
BENCHMARK(BM_BuildWindowAndDispersionKn987)->Unit(benchmark::kMicrosecond);

void BM_BuildWindowKn987(benchmark::State& state) {
  for (auto _ : state) {
    analysis::WindowTable window = analysis::buildWindowTable(series(), kKn, 0);
    benchmark::DoNotOptimize(window);
  }
}
BENCHMARK(BM_BuildWindowKn987)->Unit(benchmark::kMicrosecond);

void BM_BuildDispersionKn987(benchmark::State& state) {
  for (auto _ : state) {
    analysis::DispersionTable dispersion = analysis::buildDispersionTable(series(), kKn, 0);
    benchmark::DoNotOptimize(dispersion);
  }
}
BENCHMARK(BM_BuildDispersionKn987)->Unit(benchmark::kMicrosecond);

// The same 1976 fits as plain dot products over closes already laid out as doubles.
void BM_DotProductFloor(benchmark::State& state) {
  const long first = firstViewBar() - (analysis::kTrendFitLength - 1);
  std::vector<double> closes;
  for (long bar = first; bar < static_cast<long>(series().rows()); ++bar)
    closes.push_back(base::valueOr0(series()(quotes::kClose, static_cast<std::size_t>(bar))));
  const auto& w5 = analysis::trendWeights(5);
  const auto& w4 = analysis::trendWeights(4);
  for (auto _ : state) {
    for (std::size_t row = 0; row <= static_cast<std::size_t>(kKn); ++row) {
      const double* y = closes.data() + row;
      for (const auto* weights : {&w5, &w4}) {
        double sum = 0.0;
        for (std::size_t k = 0; k < weights->size(); ++k) sum += (*weights)[k] * y[k];
        benchmark::DoNotOptimize(sum);
      }
    }
  }
}
BENCHMARK(BM_DotProductFloor)->Unit(benchmark::kMicrosecond);

// The same 1976 fits through the general routine, 988 of degree 5 and 988 of degree 4.
void BM_FitpolyCalls(benchmark::State& state) {
  const long first = firstViewBar();
  for (auto _ : state) {
    for (long bar = first; bar <= first + kKn; ++bar) {
      for (int degree : {5, 4}) {
        std::vector<double> c =
            analysis::FITPOLY(series(), quotes::kClose, analysis::kTrendFitLength, bar, degree);
        benchmark::DoNotOptimize(c);
      }
    }
  }
}
BENCHMARK(BM_FitpolyCalls)->Unit(benchmark::kMicrosecond);

}  // namespace
