#pragma once

#include <cstddef>

#include "base/table.h"

namespace quotes {

// PriceSeries columns.
enum PriceColumn : std::size_t { kDate = 0, kOpen, kHigh, kLow, kClose, kVolume, kPriceColumns };

// The bars of one quote file in file order (oldest first), [column, row].
using PriceSeries = base::NumberTable;

// Rows 0 ... 100000; accepted lines beyond these are ignored.
constexpr std::size_t kPriceSeriesCapacity = 100001;

}  // namespace quotes
