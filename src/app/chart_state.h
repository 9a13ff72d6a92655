#pragma once

#include <map>
#include <string>
#include <vector>

namespace app {

// What the main window's features keep beside the chart (the chart itself is its
// session::ChartSession).
struct ChartState {
  std::map<int, std::string> listFileNames;  // file name under each list row's number
  std::vector<std::string> stockInfo;
};

}  // namespace app
