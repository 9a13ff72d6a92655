#pragma once

#include <cstddef>

#include "base/table.h"
#include "quotes/quote_file.h"

namespace analysis {

// DispersionTable columns. Columns 0 ... 4 are the bar's Date, Open, High, Low, Close (the
// indexes of quotes::kDate ... quotes::kClose); column 12 is never written.
enum DispersionColumn : std::size_t {
  kAvgHigh = 5,
  kAvgLow,
  kAvgClose,
  kBandUp2,
  kBandUp3,
  kBandDown2,
  kBandDown3,
  kDispersionColumns = 13
};

using DispersionTable = base::NumberTable;

// Each statistic covers its bar and the 20 bars before it.
constexpr int kBandLength = 20;

// Same rows as the window table (bar N - kn + viewShift + r, viewShift clamped to at most 0);
// the statistics stay empty where any of the 21 bars does not exist.
DispersionTable buildDispersionTable(const quotes::PriceSeries& series, int kn, int viewShift);

// The statistics of one run of bars, as the table's columns are defined. buildDispersionTable
// takes the same walks over the cells for each row without calling these (calling them per row
// measured slower: the run check again for every column, and RANGESD walking the close's mean
// a second time); the tests check every row of the table against them.

// Mean of the non-empty cells in `column` of bars endBar - count ... endBar; empty when a bar
// of the run does not exist or every cell is empty.
base::Cell RANGEMEAN(const quotes::PriceSeries& series, std::size_t column, int count, long endBar);

// Population standard deviation (divided by the number of values) of the same cells.
base::Cell RANGESD(const quotes::PriceSeries& series, std::size_t column, int count, long endBar);

}  // namespace analysis
