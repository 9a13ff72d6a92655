#include "analysis/caption.h"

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
  return std::nullopt;
}

std::string formatValueCell(const base::Cell& cell) {
  return cell ? base::formatNumber(*cell) : std::string();
}

std::string formatDateCell(const base::Cell& cell) {
  return cell ? base::formatDate(*cell) : std::string();
}

}  // namespace analysis
