#include "analysis/dispersion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/window_table.h"

namespace analysis {

namespace {

using Cells = base::NumberTable::Column;

// Mean of the non-empty cells of bars first ... last, walked from last down to first.
base::Cell meanOfRun(const Cells& cells, std::size_t first, std::size_t last) {
  double sum = 0.0;
  std::size_t counted = 0;
  // Testing before decrementing lets the unsigned index reach bar 0 without wrapping: first 0 and
  // last 2 visit bars 2, 1, 0. Floating-point sums depend on their order, so reversing the walk
  // can change the last digits.
  for (std::size_t bar = last + 1; bar-- > first;) {
    if (!cells[bar]) continue;
    sum += *cells[bar];
    ++counted;
  }
  if (counted == 0) return std::nullopt;
  return sum / static_cast<double>(counted);
}

// Population standard deviation around `mean` of the non-empty cells of bars first ... last.
base::Cell deviationOfRun(const Cells& cells, std::size_t first, std::size_t last, double mean) {
  double sum = 0.0;
  std::size_t counted = 0;
  for (std::size_t bar = last + 1; bar-- > first;) {
    if (!cells[bar]) continue;
    const double difference = *cells[bar] - mean;
    sum += difference * difference;
    ++counted;
  }
  if (counted == 0) return std::nullopt;
  return std::sqrt(sum / static_cast<double>(counted));
}

// Whether bars endBar - count ... endBar of `column` all exist.
bool runExists(const quotes::PriceSeries& series, std::size_t column, int count, long endBar) {
  // A run has count + 1 bars: count 20 at endBar 20 covers bars 0 ... 20, while endBar 19 fails.
  // Passing also proves that endBar is not negative, so callers can cast it to std::size_t.
  return count >= 0 && column < series.columns() && endBar - count >= 0 &&
         endBar < static_cast<long>(series.rows());
}

}  // namespace

base::Cell RANGEMEAN(const quotes::PriceSeries& series, std::size_t column, int count,
                     long endBar) {
  if (!runExists(series, column, count, endBar)) return std::nullopt;
  const auto last = static_cast<std::size_t>(endBar);
  return meanOfRun(series.column(column), last - static_cast<std::size_t>(count), last);
}

base::Cell RANGESD(const quotes::PriceSeries& series, std::size_t column, int count, long endBar) {
  const base::Cell mean = RANGEMEAN(series, column, count, endBar);
  if (!mean) return std::nullopt;
  const auto last = static_cast<std::size_t>(endBar);
  return deviationOfRun(series.column(column), last - static_cast<std::size_t>(count), last, *mean);
}

DispersionTable buildDispersionTable(const quotes::PriceSeries& series, int kn, int viewShift) {
  if (kn < 0) return DispersionTable(kDispersionColumns, 0);
  DispersionTable table(kDispersionColumns, static_cast<std::size_t>(kn) + 1);

  // The same rows as the window table.
  const std::int64_t lastBar = static_cast<std::int64_t>(series.rows()) - 1;
  const std::int64_t firstViewBar = lastBar - kn + clampViewShift(viewShift);
  const std::int64_t copyFrom = std::max<std::int64_t>(firstViewBar, 0);
  const std::int64_t copyTo = std::min(firstViewBar + kn, lastBar);

  for (std::int64_t i = copyFrom; i <= copyTo; ++i) {
    const auto bar = static_cast<std::size_t>(i);
    const auto row = static_cast<std::size_t>(i - firstViewBar);
    for (std::size_t c = quotes::kDate; c <= quotes::kClose; ++c) table(c, row) = series(c, bar);
  }

  // Bars with all 21 bars of their run: high, low and close of bars statFrom - 20 ... copyTo
  // laid out once as plain values, so that a run without an empty cell is walked over them
  // (the same sums in the same order as over the cells); a run holding an empty cell takes
  // RANGEMEAN's and RANGESD's walks over the cells.
  const std::int64_t statFrom = std::max<std::int64_t>(copyFrom, kBandLength);
  if (statFrom > copyTo) return table;
  const auto layoutFrom = static_cast<std::size_t>(statFrom - kBandLength);
  const auto layoutTo = static_cast<std::size_t>(copyTo);
  const std::size_t laid = layoutTo - layoutFrom + 1;
  constexpr std::size_t kRun = kBandLength + 1;
  struct Laid {
    std::vector<double> values;
    std::vector<std::uint32_t> emptyBefore;  // empty cells among the laid-out bars before k
  };
  const auto layOut = [&](std::size_t column) {
    Laid out{std::vector<double>(laid), std::vector<std::uint32_t>(laid + 1)};
    const Cells& cells = series.column(column);
    for (std::size_t k = 0; k < laid; ++k) {
      const base::Cell& cell = cells[layoutFrom + k];
      out.values[k] = base::valueOr0(cell);
      out.emptyBefore[k + 1] = out.emptyBefore[k] + (cell ? 0u : 1u);
    }
    return out;
  };
  const Laid highs = layOut(quotes::kHigh);
  const Laid lows = layOut(quotes::kLow);
  const Laid closes = layOut(quotes::kClose);
  // The mean of the run ending at laid-out bar `last`: RANGEMEAN's walk.
  const auto mean = [&](const Laid& laidOut, std::size_t column, std::size_t last) -> base::Cell {
    if (laidOut.emptyBefore[last + 1] != laidOut.emptyBefore[last + 1 - kRun]) {
      return meanOfRun(series.column(column), layoutFrom + last + 1 - kRun, layoutFrom + last);
    }
    const double* const run = laidOut.values.data() + (last + 1 - kRun);
    double sum = 0.0;
    for (std::size_t k = kRun; k-- > 0;) sum += run[k];
    return sum / static_cast<double>(kRun);
  };

  for (std::int64_t i = statFrom; i <= copyTo; ++i) {
    const auto bar = static_cast<std::size_t>(i);
    const auto row = static_cast<std::size_t>(i - firstViewBar);
    const std::size_t last = bar - layoutFrom;
    table(kAvgHigh, row) = mean(highs, quotes::kHigh, last);
    table(kAvgLow, row) = mean(lows, quotes::kLow, last);
    const base::Cell average = mean(closes, quotes::kClose, last);
    table(kAvgClose, row) = average;
    if (!average) continue;
    const double m = *average;
    double sd;
    if (closes.emptyBefore[last + 1] != closes.emptyBefore[last + 1 - kRun]) {
      sd = *deviationOfRun(series.column(quotes::kClose), bar - kBandLength, bar, m);
    } else {
      const double* const run = closes.values.data() + (last + 1 - kRun);
      double sum = 0.0;
      for (std::size_t k = kRun; k-- > 0;) {
        const double difference = run[k] - m;
        sum += difference * difference;
      }
      sd = std::sqrt(sum / static_cast<double>(kRun));
    }
    table(kBandUp2, row) = m + 2.0 * sd;
    table(kBandUp3, row) = m + 3.0 * sd;
    table(kBandDown2, row) = m - 2.0 * sd;
    table(kBandDown3, row) = m - 3.0 * sd;
  }
  return table;
}

}  // namespace analysis
