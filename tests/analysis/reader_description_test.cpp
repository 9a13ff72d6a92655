/*
 * Checks, from a table of panel texts, the single line that readerDescription builds out of a
 * StatusPanels: name, period and verdict joined by "，", then the bar's cells after a "。". A panel
 * that was not set drops out along with its separator.
 */
#include "analysis/reader_description.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace analysis {
namespace {

TEST(ReaderDescription, TellsTheStockPeriodVerdictAndTheBarAsTheStatusBarShowsThem) {
  struct Case {
    const char* name;
    std::map<int, std::string> panels;
    std::string description;
  };
  const std::map<int, std::string> bar = {
      {kDatePanel, "2019-05-01"}, {kOpenPanel, "开盘: 10"},    {kHighPanel, "最高: 11.5"},
      {kLowPanel, "最低: 9"},     {kClosePanel, "收盘: 10.5"}, {kVolumePanel, "成交量: 772584589"}};
  // insert skips keys already present, so a case's own text for a bar panel would win over the
  // shared one.
  const auto with = [&bar](std::map<int, std::string> panels) {
    panels.insert(bar.begin(), bar.end());
    return panels;
  };
  // "KN=144" is set in the first case but absent from its expected text: the length panel stays
  // out of the description.
  const std::vector<Case> cases = {
      {"everything",
       with({{kNamePanel, "600000 示例银行"},
             {kLengthPanel, "KN=144"},
             {kSignalPanel, "趋势买强 BUY"},
             {kPeriodPanel, "日线"}}),
       "600000 示例银行，日线，趋势买强 BUY。2019-05-01，开盘: 10，最高: 11.5，最低: 9，收盘: "
       "10.5，成交量: 772584589"},
      {"no verdict", with({{kNamePanel, "600000 示例银行"}, {kPeriodPanel, "5分钟"}}),
       "600000 示例银行，5分钟。2019-05-01，开盘: 10，最高: 11.5，最低: 9，收盘: 10.5，成交量: "
       "772584589"},
      {"a bar of empty cells reads as its labels",
       {{kNamePanel, "999999 上证指数"},
        {kPeriodPanel, "日线"},
        {kOpenPanel, "开盘: "},
        {kClosePanel, "收盘: "}},
       "999999 上证指数，日线。开盘: ，收盘: "},
      {"nothing loaded", {{kNamePanel, "上证指数"}}, "上证指数"},
      {"no text at all", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so no text carries over from the one before.
    StatusPanels panels;
    for (const auto& [number, text] : c.panels) panels.set(number, text);
    EXPECT_EQ(readerDescription(panels), c.description);
  }
}

}  // namespace
}  // namespace analysis
