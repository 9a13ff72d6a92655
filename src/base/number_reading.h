#pragma once

#include <string_view>

#include "base/cell.h"

namespace base {

// The leading number of a text in ordinary decimal notation: optional sign, digits, at most
// one decimal point, an optional exponent (e or E). Blanks, tabs and line feeds are skipped
// wherever they stand, so "35\t12" reads 3512 and " - 1 0.5" reads -10.5; reading stops at
// the first other character that cannot continue the number. A text without a leading number
// reads 0. A number too large for a double (1e309) has no value: the result is empty.
Cell readNumber(std::string_view text);

// readNumber, with an empty result counted as 0 (used to compare stock codes).
double readNumberOr0(std::string_view text);

}  // namespace base
