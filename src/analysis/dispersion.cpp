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
    if (i < kBandLength) continue;  // the statistics need all 21 bars

    // RANGEMEAN's and RANGESD's walks, the run known to exist; the close's mean walked once.
    const std::size_t first = bar - static_cast<std::size_t>(kBandLength);
    table(kAvgHigh, row) = meanOfRun(series.column(quotes::kHigh), first, bar);
    table(kAvgLow, row) = meanOfRun(series.column(quotes::kLow), first, bar);
    const Cells& closes = series.column(quotes::kClose);
    const base::Cell average = meanOfRun(closes, first, bar);
    table(kAvgClose, row) = average;
    if (!average) continue;
    const double mean = *average;
    const double sd = *deviationOfRun(closes, first, bar, mean);
    table(kBandUp2, row) = mean + 2.0 * sd;
    table(kBandUp3, row) = mean + 3.0 * sd;
    table(kBandDown2, row) = mean - 2.0 * sd;
    table(kBandDown3, row) = mean - 3.0 * sd;
  }
  return table;
}

}  // namespace analysis
