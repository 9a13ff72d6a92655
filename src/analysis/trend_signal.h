#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/window_table.h"

namespace analysis {

// The four trend flags of one row, in the order they are computed:
//   0  Fit4[r] > Fit4[r-2]   1  Fit4[r] > Fit4[r-3]   2  Fit5[r] > Fit5[r-3]   3  Fit5[r] >
//   Fit5[r-5]
// (strictly greater).
struct TrendFlags {
  std::array<int, 4> bits{};

  std::string pattern() const;  // "1100": flag 0 first
};

// The flags of `row`, only when the row can be judged: rows 5 and later of the table whose
// eight fit cells compared (Fit4 of rows r, r-2, r-3; Fit5 of rows r, r-3, r-5) all hold a
// value. Empty for rows 0 ... 4, for rows outside the table and for the rows at the start of
// the fits (a file of fewer than 149 bars has no row that can be judged): a flag made from a
// missing trend value would be a verdict without data ("0000" for an empty file).
std::optional<TrendFlags> trendFlagsOfRow(const WindowTable& table, int row);

// The verdict of a pattern; empty for the four patterns that have none of their own
// ("1010", "1001", "0110", "0101").
std::optional<std::string> verdictOfPattern(std::string_view pattern);

// The verdict shown for window row `row`, the one rule for the status bar, the crosshair, the
// export and the market scan:
//   - empty when the row cannot be judged (trendFlagsOfRow);
//   - the verdict of its pattern when the pattern has one;
//   - for the four patterns without one, the verdict in force before it: that of the newest
//     earlier row of the table whose pattern has a verdict, empty when there is none.
// So the verdict belongs to the bar and never to whatever was judged before (another stock,
// another place of the pointer).
std::string verdictOfRow(const WindowTable& table, int row);

// Bars of a series that the newest bar's flags read: the trend values of it and of the five
// bars before, each fitted to the 144 closes ending there.
constexpr std::size_t kNewestFlagsBars = kTrendFitLength + 5;

// The newest bar's verdict when its pattern has one of its own, or an empty text when the bar
// cannot be judged, made from the newest kNewestFlagsBars bars of `series` alone (a window of
// any length shows it); nothing when the pattern takes an earlier row's verdict, which depends
// on the window (verdictOfNewestBar).
std::optional<std::string> ownVerdictOfNewestBar(const quotes::PriceSeries& series);

// The verdict of the newest bar of `series` in a window of length `kn` (at least 5) at the
// newest bar: the same as verdictOfRow(buildWindowTable(series, kn, 0), kn), which reads the
// newest kn + 144 bars. The whole window is built only when the newest pattern has no verdict
// of its own.
std::string verdictOfNewestBar(const quotes::PriceSeries& series, int kn);

}  // namespace analysis
