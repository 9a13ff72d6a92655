#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/chart_view.h"
#include "analysis/period_bars.h"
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

  quotes::PriceSeries priceSeries;  // the bars of the file, as loaded
  // The period whose bars the view shows, built from priceSeries into periodSeries (app::
  // PeriodMenu); empty when the view shows the file's own bars.
  std::optional<analysis::BuiltPeriod> shownPeriod;
  quotes::PriceSeries periodSeries;
  // The bars the window table and the bands are built from.
  const quotes::PriceSeries& shownSeries() const {
    return shownPeriod ? periodSeries : priceSeries;
  }
  // KN, ViewShift, the window and dispersion tables, the signal and the bar period.
  analysis::ChartView view;
  charts::PanelScale panelScale{};        // the scale of each panel's last draw
  charts::CandleGeometry candleGeometry;  // the price panel's hover zones of its last draw

  std::map<int, std::string> listFileNames;  // file name under each list row's number
  std::vector<std::string> stockInfo;
};

}  // namespace app
