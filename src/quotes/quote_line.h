#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quotes/price_series.h"

// One line of a quote file into one row: the separators normalised, the fields split, the date
// and the numbers read, and the repairs of a line joined by another separator and of prices
// run together.
namespace quotes {

enum class LineVerdict { Accepted, NoSecondField, ShortSecondField };

// Reads one line of more than ten characters (`text`, without its line end) into row `row` of
// `series`, unless it is not a bar (no second field, or a short one). `buffer` is where the
// normalised line is written, only when a repair needs it; it is kept between lines so that
// reading a line allocates nothing once it has grown. A line that is not ASCII comes as its
// characters.
LineVerdict readQuoteLine(std::string_view text, std::string& buffer, PriceSeries& series,
                          std::size_t row);
LineVerdict readQuoteLine(std::u32string_view text, std::u32string& buffer, PriceSeries& series,
                          std::size_t row);

}  // namespace quotes
