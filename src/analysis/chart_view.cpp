#include "analysis/chart_view.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/caption.h"
#include "analysis/navigation.h"
#include "analysis/trend_signal.h"
#include "base/cell.h"
#include "base/date.h"

namespace analysis {
namespace {

bool hasRow(const WindowTable& table, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < table.rows() &&
         table.columns() > quotes::kClose;
}

// The period from the whole minutes between rows KN - 2 and KN - 1; kept when no rule matches.
void recognisePeriod(ChartView& view, int kn) {
  const int earlier = kn - 2;
  const int later = kn - 1;
  if (!hasRow(view.windowTable, earlier) || !hasRow(view.windowTable, later)) return;
  const std::int64_t minutes = base::minutesBetween(
      base::valueOr0(view.windowTable(quotes::kDate, static_cast<std::size_t>(earlier))),
      base::valueOr0(view.windowTable(quotes::kDate, static_cast<std::size_t>(later))));
  if (std::optional<std::string> name = periodNameOfMinutes(minutes)) {
    view.periodName = std::move(*name);
  }
}

}  // namespace

void describeBar(const WindowTable& table, int row, StatusPanels& panels) {
  if (!hasRow(table, row)) return;
  const auto r = static_cast<std::size_t>(row);
  panels.set(kDatePanel, formatDateCell(table(quotes::kDate, r)));
  panels.set(kOpenPanel, "开盘: " + formatValueCell(table(quotes::kOpen, r)));
  panels.set(kHighPanel, "最高: " + formatValueCell(table(quotes::kHigh, r)));
  panels.set(kLowPanel, "最低: " + formatValueCell(table(quotes::kLow, r)));
  panels.set(kClosePanel, "收盘: " + formatValueCell(table(quotes::kClose, r)));
  if (table.columns() > kWindowVolume)
    panels.set(kVolumePanel, "成交量: " + formatValueCell(table(kWindowVolume, r)));
}

void resetView(ChartView& view) {
  view.kn = kDefaultWindowLength;
  view.viewShift = 0;
}

void describeView(ChartView& view, const std::string& displayName, StatusPanels& panels) {
  panels.set(kNamePanel, displayName);
  if (view.kn) {
    const int kn = *view.kn;
    panels.set(kLengthPanel, "KN=" + std::to_string(kn));
    // The caption row is row KN, the newest bar of the view: the bar panel 9 judges. Its
    // volume goes with it, so that panel 8 never shows another bar's.
    describeBar(view.windowTable, kn, panels);
    recognisePeriod(view, kn);
  }
  panels.set(kPeriodPanel, view.periodName);
}

void judgeSignalRow(ChartView& view, StatusPanels& panels) {
  const std::optional<TrendFlags> flags = trendFlagsOfRow(view.windowTable, view.signalRow);
  view.signalBits = flags ? flags->bits : std::array<int, 4>{};
  // The verdict of the judged bar alone: nothing of an earlier call (another stock, another
  // place of the pointer) stays in it.
  view.signalText = verdictOfRow(view.windowTable, view.signalRow);
  panels.set(kSignalPanel, view.signalText);
}

void rebuildWindow(ChartView& view, const quotes::PriceSeries& series,
                   const std::string& displayName, StatusPanels& panels) {
  if (!view.kn) return;
  view.viewShift = clampViewShift(view.viewShift);
  view.windowTable = buildWindowTable(series, *view.kn, view.viewShift);
  describeView(view, displayName, panels);
  view.signalRow = *view.kn;
  judgeSignalRow(view, panels);
}

void rebuildDispersion(ChartView& view, const quotes::PriceSeries& series) {
  if (!view.kn) return;
  view.viewShift = clampViewShift(view.viewShift);
  view.dispersionTable = buildDispersionTable(series, *view.kn, view.viewShift);
}

}  // namespace analysis
