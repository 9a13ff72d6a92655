// Building the analysis window and the dispersion bands of the longest view (KN = 987, 988 rows,
// 1976 trend fits of 144 bars) on a full 100001-bar series, each beside its floor, and the cost
// of the general fit routine.
//
// The floors do the arithmetic of the code in the same order, written the same way, over plain
// doubles already laid out, into plain arrays: what is left is the work no build of these values
// can skip. BM_TrendFitFloor is the window's loop (both dot products in one pass over a span of
// the closes); BM_BandsFloor takes, for every row, the four walks of 21 bars the dispersion table
// takes (the means of high, low and close, then the deviation around the close's mean, each from
// the newest bar back) and the four bands. BM_BuildWindowKn987 and BM_BuildDispersionKn987 report
// floor_ratio, their time over their floor's from the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

double g_trendFitFloorSeconds = 0;
double g_bandsFloorSeconds = 0;

void reportFloorRatio(benchmark::State& state, double floorSeconds, double seconds) {
  if (floorSeconds > 0) {
    state.counters["floor_ratio"] =
        seconds / static_cast<double>(state.iterations()) / floorSeconds;
  }
}

// The closes of the view's fits, bars first - 143 ... last, as doubles.
std::vector<double> viewCloses(long from) {
  std::vector<double> closes;
  for (long bar = from; bar < static_cast<long>(series().rows()); ++bar)
    closes.push_back(base::valueOr0(series()(quotes::kClose, static_cast<std::size_t>(bar))));
  return closes;
}

// The window's 1976 fits as the window computes them: one pass over each span of 144 closes
// for both dot products.
void BM_TrendFitFloor(benchmark::State& state) {
  const std::vector<double> closes = viewCloses(firstViewBar() - (analysis::kTrendFitLength - 1));
  const auto& w5 = analysis::trendWeights(5);
  const auto& w4 = analysis::trendWeights(4);
  std::vector<double> fits(2 * (kKn + 1));
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t row = 0; row <= static_cast<std::size_t>(kKn); ++row) {
      const double* y = closes.data() + row;
      double fit5 = 0.0;
      double fit4 = 0.0;
      for (std::size_t k = 0; k < w5.size(); ++k) {
        fit5 += w5[k] * y[k];
        fit4 += w4[k] * y[k];
      }
      fits[2 * row] = fit5;
      fits[2 * row + 1] = fit4;
    }
    benchmark::DoNotOptimize(fits.data());
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_trendFitFloorSeconds = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TrendFitFloor)->Unit(benchmark::kMicrosecond);

// The dispersion table's walks and bands for its 988 rows over high, low and close as doubles.
void BM_BandsFloor(benchmark::State& state) {
  const long from = firstViewBar() - analysis::kBandLength;
  std::vector<double> highs, lows, closes;
  for (long bar = from; bar < static_cast<long>(series().rows()); ++bar) {
    const auto b = static_cast<std::size_t>(bar);
    highs.push_back(base::valueOr0(series()(quotes::kHigh, b)));
    lows.push_back(base::valueOr0(series()(quotes::kLow, b)));
    closes.push_back(base::valueOr0(series()(quotes::kClose, b)));
  }
  constexpr std::size_t kRun = analysis::kBandLength + 1;
  const auto mean = [](const double* run) {
    double sum = 0.0;
    for (std::size_t k = kRun; k-- > 0;) sum += run[k];
    return sum / static_cast<double>(kRun);
  };
  std::vector<double> bands(7 * (kKn + 1));
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t row = 0; row <= static_cast<std::size_t>(kKn); ++row) {
      double* const out = bands.data() + 7 * row;
      out[0] = mean(highs.data() + row);
      out[1] = mean(lows.data() + row);
      const double* const run = closes.data() + row;
      const double average = mean(run);
      double sum = 0.0;
      for (std::size_t k = kRun; k-- > 0;) {
        const double difference = run[k] - average;
        sum += difference * difference;
      }
      const double sd = std::sqrt(sum / static_cast<double>(kRun));
      out[2] = average;
      out[3] = average + 2.0 * sd;
      out[4] = average + 3.0 * sd;
      out[5] = average - 2.0 * sd;
      out[6] = average - 3.0 * sd;
    }
    benchmark::DoNotOptimize(bands.data());
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_bandsFloorSeconds = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BandsFloor)->Unit(benchmark::kMicrosecond);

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
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    analysis::WindowTable window = analysis::buildWindowTable(series(), kKn, 0);
    benchmark::DoNotOptimize(window);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  reportFloorRatio(state, g_trendFitFloorSeconds, seconds);
}
BENCHMARK(BM_BuildWindowKn987)->Unit(benchmark::kMicrosecond);

void BM_BuildDispersionKn987(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    analysis::DispersionTable dispersion = analysis::buildDispersionTable(series(), kKn, 0);
    benchmark::DoNotOptimize(dispersion);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  reportFloorRatio(state, g_bandsFloorSeconds, seconds);
}
BENCHMARK(BM_BuildDispersionKn987)->Unit(benchmark::kMicrosecond);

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
