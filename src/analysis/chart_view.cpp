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

bool hasRow(const WindowTable& table, int row) { return captionBarOfRow(table, row).has_value(); }

// The period from the whole minutes between rows KN - 2 and KN - 1; kept when no rule matches.
void recognisePeriod(ChartView& view, int kn) {
  const int earlier = kn - 2;
  const int later = kn - 1;
  if (!hasRow(view.windowTable, earlier) || !hasRow(view.windowTable, later)) return;
  // Daily bars on neighbouring days are 1440 minutes apart and give 日线; from a Friday to a Monday
  // it is 4320, which no rule matches, so the earlier name stays.
  const std::int64_t minutes = base::minutesBetween(
      base::valueOr0(view.windowTable(quotes::kDate, static_cast<std::size_t>(earlier))),
      base::valueOr0(view.windowTable(quotes::kDate, static_cast<std::size_t>(later))));
  if (std::optional<std::string> name = periodNameOfMinutes(minutes)) {
    view.periodName = std::move(*name);
  }
}

}  // namespace

void describeBar(const WindowTable& table, int row, StatusPanels& panels) {
  if (const std::optional<CaptionBar> bar = captionBarOfRow(table, row)) panels.showBar(*bar);
}

void resetView(ChartView& view) {
  view.kn = kDefaultWindowLength;
  view.viewShift = 0;
}

void describeView(ChartView& view, const std::string& displayName) {
  Caption& caption = view.caption;
  caption.name = displayName;
  caption.kn = view.kn;
  caption.bar.reset();
  if (view.kn) {
    const int kn = *view.kn;
    // The caption row is row KN, the newest bar of the view: the bar the verdict judges. Its
    // volume goes with it, so that the caption never shows another bar's.
    caption.bar = captionBarOfRow(view.windowTable, kn);
    recognisePeriod(view, kn);
  }
  caption.period = view.periodName;
}

void describeView(ChartView& view, const std::string& displayName, StatusPanels& panels) {
  describeView(view, displayName);
  panels.showCaption(view.caption);
}

void judgeSignalRow(ChartView& view) {
  const std::optional<TrendFlags> flags = trendFlagsOfRow(view.windowTable, view.signalRow);
  view.signalBits = flags ? flags->bits : std::array<int, 4>{};
  // The verdict of the judged bar alone: nothing of an earlier call (another stock, another
  // place of the pointer) stays in it.
  view.signalText = verdictOfRow(view.windowTable, view.signalRow);
  view.caption.flags = flags;
  view.caption.verdict = view.signalText;
}

void judgeSignalRow(ChartView& view, StatusPanels& panels) {
  judgeSignalRow(view);
  panels.showVerdict(view.caption);
}

void rebuildWindow(ChartView& view, const quotes::PriceSeries& series,
                   const std::string& displayName) {
  if (!view.kn) return;
  view.viewShift = clampViewShift(view.viewShift);
  view.windowTable = buildWindowTable(series, *view.kn, view.viewShift);
  describeView(view, displayName);
  view.signalRow = *view.kn;
  judgeSignalRow(view);
}

void rebuildWindow(ChartView& view, const quotes::PriceSeries& series,
                   const std::string& displayName, StatusPanels& panels) {
  if (!view.kn) return;
  rebuildWindow(view, series, displayName);
  panels.showCaption(view.caption);
  panels.showVerdict(view.caption);
}

void rebuildDispersion(ChartView& view, const quotes::PriceSeries& series) {
  if (!view.kn) return;
  view.viewShift = clampViewShift(view.viewShift);
  view.dispersionTable = buildDispersionTable(series, *view.kn, view.viewShift);
}

}  // namespace analysis
