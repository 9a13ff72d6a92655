#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/quote_file.h"

namespace server {

// Number of newest bars the energy K-line page shows.
constexpr std::size_t kPageBars = 250;

// On-balance volume of a run of bars: 0 at the first bar; then each bar adds its volume when
// its close is above the previous close, subtracts it when below, and keeps the value when
// equal. `closes` and `volumes` have the same length; the result has that length too.
std::vector<double> computeObv(const std::vector<double>& closes,
                               const std::vector<double>& volumes);

// The complete UTF-8 page for `code`: title "CODE 能量K线", a heading with the stock's name
// when known (empty `name`: none), and an inline SVG of the newest kPageBars bars of
// `series` (candles on top, the on-balance volume below, value labels, first and last date).
// A series without rows gives the page with a note instead of the chart.
std::string renderObvPage(std::string_view code, std::string_view name,
                          const quotes::PriceSeries& series);

// A small UTF-8 page for an error answer: "STATUS TITLE" as title and heading, then `detail`.
std::string renderErrorPage(int status, std::string_view title, std::string_view detail);

}  // namespace server
