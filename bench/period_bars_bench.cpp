// Building longer bars from a full file: weeks and months from 100001 daily bars, 15-, 30- and
// 60-minute bars from 100001 five-minute bars, and the file's own period recognised over all
// its bars (the check that comes before every build).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

#include "analysis/period_bars.h"
#include "base/date.h"
#include "quotes/price_series.h"

namespace {

// A seeded random walk on the given dates.
template <class DateOf>
quotes::PriceSeries makeSeries(DateOf dateOf) {
  quotes::PriceSeries series(quotes::kPriceColumns, quotes::kPriceSeriesCapacity);
  std::mt19937 engine(20250407u);
  std::normal_distribution<double> step(0.0, 0.01);
  std::uniform_real_distribution<double> spread(0.0, 0.02);
  double close = 3000.0;
  for (std::size_t k = 0; k < series.rows(); ++k) {
    const double open = close;
    close *= 1.0 + step(engine);
    series(quotes::kDate, k) = dateOf(k);
    series(quotes::kOpen, k) = open;
    series(quotes::kHigh, k) = open > close ? open * (1 + spread(engine)) : close;
    series(quotes::kLow, k) = open < close ? open * (1 - spread(engine)) : close;
    series(quotes::kClose, k) = close;
    series(quotes::kVolume, k) = 1e8 * (1.0 + spread(engine));
  }
  return series;
}

// Weekdays from 1800-01-06 (a Monday).
double weekday(std::size_t k) {
  static const double first = *base::serialDay(1800, 1, 6);
  const std::size_t week = k / 5;
  return first + static_cast<double>(week * 7 + k % 5);
}

const quotes::PriceSeries& dailySeries() {
  static const quotes::PriceSeries bars = makeSeries(weekday);
  return bars;
}

// 48 five-minute bars a weekday, 09:35 ... 11:30 and 13:05 ... 15:00.
const quotes::PriceSeries& fiveMinuteSeries() {
  static const quotes::PriceSeries bars = makeSeries([](std::size_t k) {
    const std::size_t bar = k % 48;
    const int minute = bar < 24 ? 9 * 60 + 35 + static_cast<int>(bar) * 5
                                : 13 * 60 + 5 + static_cast<int>(bar - 24) * 5;
    return weekday(k / 48) + minute * 60 / 86400.0;
  });
  return bars;
}

void buildFrom(benchmark::State& state, const quotes::PriceSeries& source,
               analysis::BuiltPeriod period) {
  for (auto _ : state) {
    quotes::PriceSeries built = analysis::buildPeriodBars(source, period);
    benchmark::DoNotOptimize(built);
  }
  state.counters["bars"] = static_cast<double>(analysis::buildPeriodBars(source, period).rows());
}

void BM_WeeksFrom100001DailyBars(benchmark::State& state) {
  buildFrom(state, dailySeries(), analysis::BuiltPeriod::Week);
}
BENCHMARK(BM_WeeksFrom100001DailyBars)->Unit(benchmark::kMicrosecond);

void BM_MonthsFrom100001DailyBars(benchmark::State& state) {
  buildFrom(state, dailySeries(), analysis::BuiltPeriod::Month);
}
BENCHMARK(BM_MonthsFrom100001DailyBars)->Unit(benchmark::kMicrosecond);

void BM_60MinutesFrom100001FiveMinuteBars(benchmark::State& state) {
  buildFrom(state, fiveMinuteSeries(), analysis::BuiltPeriod::Minutes60);
}
BENCHMARK(BM_60MinutesFrom100001FiveMinuteBars)->Unit(benchmark::kMicrosecond);

void BM_15MinutesFrom100001FiveMinuteBars(benchmark::State& state) {
  buildFrom(state, fiveMinuteSeries(), analysis::BuiltPeriod::Minutes15);
}
BENCHMARK(BM_15MinutesFrom100001FiveMinuteBars)->Unit(benchmark::kMicrosecond);

// What the export and the scan do for --period: recognise the file's period, then build.
void BM_WeeksOfAFileWithItsPeriodCheck(benchmark::State& state) {
  for (auto _ : state) {
    auto built = analysis::periodBarsOfFile(dailySeries(), analysis::BuiltPeriod::Week);
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_WeeksOfAFileWithItsPeriodCheck)->Unit(benchmark::kMicrosecond);

void BM_RecognisePeriodOf100001FiveMinuteBars(benchmark::State& state) {
  for (auto _ : state) {
    auto period = analysis::recognisedPeriodOfSeries(fiveMinuteSeries());
    benchmark::DoNotOptimize(period);
  }
}
BENCHMARK(BM_RecognisePeriodOf100001FiveMinuteBars)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The floor of any build: reading every cell of the six columns once.
void BM_ReadEveryCellFloor(benchmark::State& state) {
  const quotes::PriceSeries& source = dailySeries();
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t column = 0; column < quotes::kPriceColumns; ++column) {
      for (const base::Cell& cell : source.column(column)) sum += base::valueOr0(cell);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadEveryCellFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
