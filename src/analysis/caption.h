#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/cell.h"

namespace analysis {

// One bar of the caption, as values: the date, the prices and the volume of a window row.
struct CaptionBar {
  base::Cell date;
  base::Cell open;
  base::Cell high;
  base::Cell low;
  base::Cell close;
  std::optional<base::Cell> volume;  // empty when the window table has no volume column

  friend bool operator==(const CaptionBar&, const CaptionBar&) = default;
};

// What the status bar says about the window, as values; StatusPanels makes its texts. Made once
// by the window's routines (describeView, judgeSignalRow); the market scan reads its values.
struct Caption {
  std::string name;                 // the file's display text (quotes::FileNames::displayText)
  std::optional<int> kn;            // the window length; empty until the first load
  std::optional<CaptionBar> bar;    // row KN of the window; empty when the table has no such row
  std::optional<TrendFlags> flags;  // the trend flags of the judged row; empty when it has none
  std::string verdict;              // verdictOfRow of the judged row; empty when it has none
  std::string period;               // "日线", "5分钟" ...; empty until one is recognised
};

// The bar of window row `row`; empty when the table has no such row (or no close column).
std::optional<CaptionBar> captionBarOfRow(const WindowTable& table, int row);

// The bar period named by the whole minutes between two bars; empty when no rule matches
// (the period then stays what it was).
std::optional<std::string> periodNameOfMinutes(std::int64_t minutes);

// A number cell as the status bar shows it: the shortest plain form; nothing when empty.
std::string formatValueCell(const base::Cell& cell);

// A date cell as the status bar shows it (2019-06-28, 2019-06-28 09:35); nothing when empty.
std::string formatDateCell(const base::Cell& cell);

}  // namespace analysis
