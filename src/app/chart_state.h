#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/table.h"
#include "quotes/quote_file.h"

namespace app {

// The chart state the main window owns; every routine of the window works on it.
struct ChartState {
  std::string quoteDir;     // ends with "/" when set by the program
  std::string currentFile;  // file name without directory
  std::optional<int> kn;    // window length; empty until the first successful load
  int viewShift = 0;        // 0 or negative
  int activePanel = 0;      // 0 price, 1 dispersion, 2 volume

  quotes::PriceSeries priceSeries;
  base::NumberTable windowTable;
  base::NumberTable dispersionTable;
  base::NumberTable panelScale;
  base::NumberTable candleGeometry;

  int signalRow = 0;
  std::vector<int> signalBits;
  std::string signalText;
  std::string periodName;

  std::map<int, std::string> listFileNames;  // file name under each list row's number
  std::vector<std::string> stockInfo;
};

}  // namespace app
