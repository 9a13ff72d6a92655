#pragma once

#include <array>
#include <optional>
#include <string>

#include "analysis/caption.h"
#include "analysis/dispersion.h"
#include "analysis/status_panels.h"
#include "analysis/window_table.h"
#include "quotes/quote_file.h"

namespace analysis {

// The part of the chart state the analysis routines read and write.
struct ChartView {
  std::optional<int> kn;  // window length; empty until the first successful load
  int viewShift = 0;      // 0 or negative
  WindowTable windowTable;
  DispersionTable dispersionTable;
  int signalRow = 0;
  std::array<int, 4> signalBits{};  // the flags of signalRow; all 0 when it cannot be judged
  std::string signalText;  // the verdict of signalRow (verdictOfRow); empty when it has none
  std::string periodName;  // "日线" ...; empty until one is recognised
  // What the status bar says of this view, as values (describeView, judgeSignalRow).
  Caption caption;
};

// The routines the window runs after a load and on navigation. The window's members of the
// same role (CSIT, MSTB, SBTZ, EAI, MSTD) call these; so does the export command.

// View defaults after every load: 144 bars at the newest bar.
void resetView(ChartView& view);

// Builds the window table (clamping a positive shift), makes the caption (describeView) for
// `displayName`, sets the signal row to KN and judges it (judgeSignalRow): view.caption holds
// it all as values.
void rebuildWindow(ChartView& view, const quotes::PriceSeries& series,
                   const std::string& displayName);
// The same, and the caption and verdict into `panels` (StatusPanels::showCaption, showVerdict).
void rebuildWindow(ChartView& view, const quotes::PriceSeries& series,
                   const std::string& displayName, StatusPanels& panels);

// The caption of the view into view.caption: the name `displayName`, KN, the bar of row KN
// (date, open, high, low, close and volume) and the bar period, recognised from rows KN - 2 and
// KN - 1.
void describeView(ChartView& view, const std::string& displayName);
// The same, shown in status panels 1, 2, 3 ... 8 and 10 (StatusPanels::showCaption).
void describeView(ChartView& view, const std::string& displayName, StatusPanels& panels);

// Panels 3 ... 8 (date, open, high, low, close, "成交量: " and the volume) of window row `row`,
// so that the panels always show one bar; nothing when the table has no such row.
void describeBar(const WindowTable& table, int row, StatusPanels& panels);

// The verdict of row signalRow (verdictOfRow) into signalText and view.caption, empty when the
// row has none; its flags into signalBits and view.caption.
void judgeSignalRow(ChartView& view);
// The same, and the verdict into panel 9 (StatusPanels::showVerdict).
void judgeSignalRow(ChartView& view, StatusPanels& panels);

// Builds the dispersion table (clamping a positive shift).
void rebuildDispersion(ChartView& view, const quotes::PriceSeries& series);

}  // namespace analysis
