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
// (strictly greater; an empty cell counts as 0).
struct TrendFlags {
  std::array<int, 4> bits{};
  // False when a comparison needed a row before row 0 (or past the table): the flags before
  // it are set, the rest untouched, and no verdict follows.
  bool complete = false;

  std::string pattern() const;  // "1100": flag 0 first
};

// Computes the flags of `row`, starting from `previous` (flags after an early stop keep it).
TrendFlags judgeTrendFlags(const WindowTable& table, int row, std::array<int, 4> previous);

// The verdict of a pattern; empty for the four patterns that keep the previous verdict
// ("1010", "1001", "0110", "0101").
std::optional<std::string> verdictOfPattern(std::string_view pattern);

}  // namespace analysis
