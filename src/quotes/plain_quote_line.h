#pragma once

#include <cstddef>
#include <string_view>

#include "quotes/price_series.h"

namespace quotes {

// The quick reading of the common bar line:
//
//   [f0] 2019-06-28 3414.52 3474.92 3414.52 3473.07 375555000 [anything]
//
// an optional first word, then the date and five numbers, each after a run of one to seven
// blanks; the numbers are digits with at most one decimal point between digits, no price
// (open to close) above 30000; after the volume the line ends or a blank follows; every byte
// is ASCII. For such a line it fills row `row` of `series` exactly as readQuoteLine does and
// returns true. Any other line is left alone (nothing written) and false returned:
// readQuoteLine, which holds the rules of every line, reads it.
//
// `readable` (at least text.size()) is how many bytes from text.data() on may be read: the
// line and whatever follows it in the same buffer. With kPlainLineSlack bytes to spare the
// line is read where it is, else from a copy.
constexpr std::size_t kPlainLineSlack = 32;
bool readPlainQuoteLine(std::string_view text, std::size_t readable, PriceSeries& series,
                        std::size_t row);

}  // namespace quotes
