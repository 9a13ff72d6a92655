#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/window_table.h"
#include "base/cell.h"

namespace analysis {

// The bar period named by the whole minutes between two bars; empty when no rule matches
// (the period then stays what it was).
std::optional<std::string> periodNameOfMinutes(std::int64_t minutes);

// A number cell as the status bar shows it: the shortest plain form; nothing when empty.
std::string formatValueCell(const base::Cell& cell);

// A date cell as the status bar shows it (2019-06-28, 2019-06-28 09:35); nothing when empty.
std::string formatDateCell(const base::Cell& cell);

}  // namespace analysis
