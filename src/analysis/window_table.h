#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "base/table.h"
#include "quotes/quote_file.h"

namespace analysis {

// WindowTable columns. Columns 0 ... 4 are the bar's Date, Open, High, Low, Close, with the
// indexes of quotes::kDate ... quotes::kClose; 7 ... 11 are never written.
enum WindowColumn : std::size_t { kFit5 = 5, kFit4 = 6, kWindowVolume = 12, kWindowColumns = 13 };

// The analysis window: KN + 1 rows, row 0 the oldest bar of the view, row KN the newest.
using WindowTable = base::NumberTable;

// Bars in every trend fit, whatever the window length.
constexpr int kTrendFitLength = 144;

// A view never moves past the newest bar.
constexpr int clampViewShift(int viewShift) { return viewShift > 0 ? 0 : viewShift; }

// Row r of the table describes bar N - kn + viewShift + r of the series (N its last row);
// viewShift is clamped first. Rows before the first bar stay empty; Fit5 and Fit4 are set only
// where all 144 bars of the fit exist.
WindowTable buildWindowTable(const quotes::PriceSeries& series, int kn, int viewShift);

// Least-squares polynomial of `degree` through the points (k, y_k), k = 1 ... length, y_k the
// value in `column` of bar endBar - length + k (an empty cell counts as 0). The degree + 1
// coefficients, highest power first; empty when a bar of the run does not exist or the fit
// cannot be computed. Solved by an orthogonal method, never the normal equations.
// The reference form of the trend fit: buildWindowTable does not call it per bar but uses
// trendWeights; the tests check every trend value against this fit evaluated at x = 144, and
// bench/analysis_bench.cpp measures the two ways side by side.
std::vector<double> FITPOLY(const quotes::PriceSeries& series, std::size_t column, int length,
                            long endBar, int degree);

// The value at x = 144 of the degree-5 (or degree-4) fit is this fixed weighted sum of the
// 144 closes, oldest first: the last row of the fit's hat matrix, from the same orthogonal
// decomposition FITPOLY solves with. Computed once; what buildWindowTable uses.
const std::array<double, kTrendFitLength>& trendWeights(int degree);

}  // namespace analysis
