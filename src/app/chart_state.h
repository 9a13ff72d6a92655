#pragma once

#include <optional>
#include <string>

#include "analysis/chart_view.h"
#include "charts/panel_draw.h"
#include "quotes/quote_file.h"

namespace app {

// The chart state the main window owns; every routine of the window works on it.
struct ChartState {
  std::string quoteDir;     // ends with "/" when set by the program
  std::string currentFile;  // file name without directory, set by FrmMain::setCurrentFile
  // CurrentFile as the window shows it, named when CurrentFile changes and when DMB reads the
  // code table again: the display name (CODENAME: the code, a blank, the stock's name), and the
  // stock code cut from the file name when the code table holds it (empty for an index or a file
  // the table does not know).
  std::string displayName;
  std::optional<std::string> stockCode;

  quotes::PriceSeries priceSeries;
  // KN, ViewShift, the window and dispersion tables, the signal and the bar period.
  analysis::ChartView view;
  charts::PanelScale panelScale{};        // the scale of each panel's last draw
  charts::CandleGeometry candleGeometry;  // the price panel's hover zones of its last draw
};

}  // namespace app
