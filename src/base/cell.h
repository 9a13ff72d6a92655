#pragma once

#include <optional>

namespace base {

// One table cell: a number, or empty. Empty is not the same as 0; a cell that was never
// assigned, or whose value could not be computed, is empty.
using Cell = std::optional<double>;

// The one place where an empty cell counts as 0 (drawing arithmetic, comparisons).
constexpr double valueOr0(const Cell& cell) { return cell ? *cell : 0.0; }

}  // namespace base
