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

// The plain lines at the start of `text`, each ended by a line feed (a CR before it is not
// part of the line), read as readPlainQuoteLine reads each into rows `row`, `row` + 1, ... of
// `series`, at most `rows` of them (the table has those rows). It stops before the first line
// it does not take: one that is not plain, or longer than it reads this way, or too near the
// end of the `readable` bytes (at least text.size()); the caller reads that one line by line.
struct PlainLines {
  std::size_t bytes = 0;  // of the lines read, with their line ends
  std::size_t lines = 0;
};
// `scan`: how it looks at a line's bytes, 16 at a time (SSE2), or 32 at a time where the
// processor has AVX2 and FMA (bestByteScan, Narrow elsewhere). Both read the same lines the
// same way and give the same rows.
enum class ByteScan { Narrow, Wide };
ByteScan bestByteScan();
PlainLines readPlainQuoteLines(std::string_view text, std::size_t readable, PriceSeries& series,
                               std::size_t row, std::size_t rows, ByteScan scan);

}  // namespace quotes
