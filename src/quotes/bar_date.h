#pragma once

#include <optional>
#include <string_view>

namespace quotes {

// The date of a bar's date field (the second field of a quote line): the common form
// 2019-06-28 read directly, any other text by base::readDate, which gives the same date for
// the common form.
std::optional<double> readBarDate(std::string_view field);

// The date of a field of the common form (isCommonBarDate holds), as readBarDate reads it.
std::optional<double> readCommonBarDate(std::string_view field);

// True when `field` has the common form: ten characters, four digits (not starting with 0),
// "-", two digits, "-", two digits.
bool isCommonBarDate(std::string_view field);

}  // namespace quotes
