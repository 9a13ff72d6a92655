/*
 * Turns window table rows and bar spacings into status bar values and texts, with an empty result
 * where the input fits nothing.
 */
#include "analysis/caption.h"

#include <cstddef>

#include "base/date.h"
#include "base/number_format.h"

namespace analysis {

std::optional<std::string> periodNameOfMinutes(std::int64_t minutes) {
  // The rules in the order they are tested; the 60-minute rule covers the lunch break
  // (11:30 to 14:00 is 150 minutes).
  if (minutes == 30) return "30分钟";
  if (minutes >= 60 && minutes <= 150) return "60分钟";
  if (minutes == 15) return "15分钟";
  if (minutes == 5) return "5分钟";
  if (minutes == 1) return "1分钟";
  if (minutes == 1440) return "日线";
  if (minutes == 10080) return "周线";
  if (minutes == 43200) return "月线";
  // Outside the 60-minute range only exact spacings match: daily bars from Friday to Monday are
  // 4320 minutes apart and end here, so recognisePeriod keeps the earlier name.
  return std::nullopt;
}

std::optional<CaptionBar> captionBarOfRow(const WindowTable& table, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= table.rows() || table.columns() <= quotes::kClose)
    return std::nullopt;
  const auto r = static_cast<std::size_t>(row);
  CaptionBar bar{table(quotes::kDate, r), table(quotes::kOpen, r),  table(quotes::kHigh, r),
                 table(quotes::kLow, r),  table(quotes::kClose, r), std::nullopt};
  // Without the column, volume stays nullopt; an empty cell in an existing column gives a set
  // optional holding an empty Cell.
  if (table.columns() > kWindowVolume) bar.volume = table(kWindowVolume, r);
  return bar;
}

std::string formatValueCell(const base::Cell& cell) {
  // Tests presence, not value, so a stored 0 is still written.
  return cell ? base::formatNumber(*cell) : std::string();
}

std::string formatDateCell(const base::Cell& cell) {
  return cell ? base::formatDate(*cell) : std::string();
}

}  // namespace analysis
