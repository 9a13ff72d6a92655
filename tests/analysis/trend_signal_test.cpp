#include "analysis/trend_signal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/chart_view.h"
#include "analysis/status_panels.h"
#include "analysis/window_table.h"

namespace analysis {
namespace {

using Bits = std::array<int, 4>;

WindowTable emptyTable(std::size_t rows) { return WindowTable(kWindowColumns, rows); }

// A table whose row `row` (at least 5) compares as `pattern`: each flag's earlier row holds 9
// when the flag is to be set and 11 when not, against 10 in the judged row. The rows between,
// which no comparison reads, hold the opposite value, so a comparison with the wrong row gives
// the wrong flag.
WindowTable tableWithPattern(const std::string& pattern, int row) {
  const auto r = static_cast<std::size_t>(row);
  WindowTable table = emptyTable(r + 3);
  const auto earlier = [&](int flag) {
    return pattern[static_cast<std::size_t>(flag)] == '1' ? 9.0 : 11.0;
  };
  const auto opposite = [&](int flag) { return 20.0 - earlier(flag); };

  table(kFit4, r) = 10.0;
  table(kFit4, r - 1) = opposite(0);
  table(kFit4, r - 2) = earlier(0);
  table(kFit4, r - 3) = earlier(1);
  table(kFit4, r - 4) = opposite(1);
  table(kFit4, r - 5) = opposite(1);

  table(kFit5, r) = 10.0;
  table(kFit5, r - 1) = opposite(2);
  table(kFit5, r - 2) = opposite(2);
  table(kFit5, r - 3) = earlier(2);
  table(kFit5, r - 4) = opposite(3);
  table(kFit5, r - 5) = earlier(3);

  // Rows after the judged one must not be read either.
  table(kFit4, r + 1) = 0.0;
  table(kFit5, r + 1) = 0.0;
  return table;
}

struct PatternCase {
  std::string pattern;
  std::optional<std::string> verdict;  // empty: the previous verdict is kept
};

const std::vector<PatternCase>& allPatterns() {
  static const std::vector<PatternCase> cases = {
      {"1111", "趋势买强 BUY"},  {"1101", "趋势转买"},   {"1011", "趋势转买"},
      {"1110", "趋势转买"},      {"0111", "趋势转买"},   {"1100", "注意回落"},
      {"0000", "趋势卖强 SELL"}, {"0001", "趋势转卖"},   {"0010", "趋势转卖"},
      {"0100", "趋势转卖"},      {"1000", "趋势转卖"},   {"0011", "注意回升"},
      {"1010", std::nullopt},    {"1001", std::nullopt}, {"0110", std::nullopt},
      {"0101", std::nullopt},
  };
  return cases;
}

TEST(TrendSignal, EverySixteenPatternsComesFromItsComparisonsWithItsVerdict) {
  ASSERT_EQ(allPatterns().size(), 16u);
  for (const int row : {5, 9}) {
    for (const PatternCase& c : allPatterns()) {
      SCOPED_TRACE("pattern " + c.pattern + " at row " + std::to_string(row));
      const WindowTable table = tableWithPattern(c.pattern, row);
      // Start from the inverse pattern: every flag must be written.
      Bits previous{};
      for (std::size_t k = 0; k < 4; ++k) previous[k] = c.pattern[k] == '1' ? 0 : 1;

      const TrendFlags flags = judgeTrendFlags(table, row, previous);
      EXPECT_TRUE(flags.complete);
      EXPECT_EQ(flags.pattern(), c.pattern);
      EXPECT_EQ(verdictOfPattern(flags.pattern()), c.verdict);
    }
  }
}

TEST(TrendSignal, SignalRowWritesTheVerdictOrKeepsThePreviousOne) {
  for (const PatternCase& c : allPatterns()) {
    SCOPED_TRACE(c.pattern);
    ChartView view;
    view.windowTable = tableWithPattern(c.pattern, 7);
    view.signalRow = 7;
    view.signalText = "注意回升";
    StatusPanels panels;
    panels.set(9, "注意回升");

    judgeSignalRow(view, panels);

    const std::string expected = c.verdict.value_or("注意回升");
    EXPECT_EQ(view.signalText, expected);
    EXPECT_EQ(panels.text(9), expected);
    TrendFlags written;
    written.bits = view.signalBits;
    EXPECT_EQ(written.pattern(), c.pattern);
  }
}

TEST(TrendSignal, KeptPatternBeforeAnyVerdictShowsAnEmptyPanel) {
  ChartView view;
  view.windowTable = tableWithPattern("1010", 5);
  view.signalRow = 5;
  StatusPanels panels;
  panels.set(9, "stale");

  judgeSignalRow(view, panels);

  EXPECT_EQ(view.signalText, "");
  EXPECT_EQ(panels.text(9), "");
}

TEST(TrendSignal, EqualValuesGiveZeroAndEmptyCellsCountAsZero) {
  WindowTable table = emptyTable(6);
  // Flag 0: equal values. Flag 1: 0.5 against an empty cell. Flag 2: -1 against an empty
  // cell. Flag 3: two empty cells.
  table(kFit4, 5) = 0.5;
  table(kFit4, 3) = 0.5;
  table(kFit5, 5) = -1.0;
  EXPECT_EQ(judgeTrendFlags(table, 5, {1, 0, 1, 1}).pattern(), "0100");

  // Flag 2: an empty cell (0) against -1.
  table(kFit5, 5) = std::nullopt;
  table(kFit5, 2) = -1.0;
  EXPECT_EQ(judgeTrendFlags(table, 5, {}).pattern(), "0110");

  const TrendFlags allEmpty = judgeTrendFlags(emptyTable(6), 5, {1, 1, 1, 1});
  EXPECT_TRUE(allEmpty.complete);
  EXPECT_EQ(allEmpty.pattern(), "0000");
}

// Rows 0 ... 4 reach before row 0: the flags before the first such comparison are computed,
// the others keep their previous values, and no verdict follows.
TEST(TrendSignal, EarlyRowsStopAtTheFirstComparisonBeforeRowZero) {
  // Rising curves everywhere: every computed flag is 1.
  WindowTable table = emptyTable(10);
  for (std::size_t r = 0; r < 10; ++r) {
    table(kFit4, r) = static_cast<double>(r);
    table(kFit5, r) = static_cast<double>(r);
  }
  const Bits previous{0, 0, 0, 0};
  struct EarlyCase {
    int row;
    std::string pattern;
  };
  const EarlyCase cases[] = {
      {0, "0000"},  // flag 0 needs row -2: nothing computed
      {1, "0000"},  // flag 0 needs row -1
      {2, "1000"},  // flag 0 against row 0, then flag 1 needs row -1
      {3, "1110"},  // flags 0, 1, 2; flag 3 needs row -2
      {4, "1110"},  // flag 3 needs row -1
  };
  for (const EarlyCase& c : cases) {
    SCOPED_TRACE(c.row);
    const TrendFlags flags = judgeTrendFlags(table, c.row, previous);
    EXPECT_FALSE(flags.complete);
    EXPECT_EQ(flags.pattern(), c.pattern);
  }
  EXPECT_TRUE(judgeTrendFlags(table, 5, previous).complete);
  EXPECT_EQ(judgeTrendFlags(table, 5, previous).pattern(), "1111");
}

TEST(TrendSignal, RowOutsideTheTableComputesNothing) {
  const WindowTable table = tableWithPattern("1111", 5);
  for (const int row : {-1, static_cast<int>(table.rows()), 1000}) {
    SCOPED_TRACE(row);
    const TrendFlags flags = judgeTrendFlags(table, row, {0, 1, 0, 1});
    EXPECT_FALSE(flags.complete);
    EXPECT_EQ(flags.pattern(), "0101");
  }
  EXPECT_FALSE(judgeTrendFlags(WindowTable(), 5, {}).complete);
}

TEST(TrendSignal, EarlyStopKeepsTextAndPanelButStoresThePartialFlags) {
  WindowTable table = emptyTable(10);
  for (std::size_t r = 0; r < 10; ++r) {
    table(kFit4, r) = static_cast<double>(r);
    table(kFit5, r) = static_cast<double>(r);
  }
  ChartView view;
  view.windowTable = table;
  view.signalText = "趋势转卖";
  view.signalBits = {0, 0, 0, 1};
  StatusPanels panels;
  panels.set(9, "panel text");  // both are left as they are, even when they differ

  view.signalRow = 4;  // the mouse over the fifth bar of the view
  judgeSignalRow(view, panels);
  EXPECT_EQ(view.signalText, "趋势转卖");
  EXPECT_EQ(panels.text(9), "panel text");
  EXPECT_EQ(view.signalBits, (Bits{1, 1, 1, 1}));  // flags 0 ... 2 computed, flag 3 kept

  view.signalBits = {0, 1, 0, 0};
  view.signalRow = 2;
  judgeSignalRow(view, panels);
  EXPECT_EQ(view.signalBits, (Bits{1, 1, 0, 0}));  // flag 0 computed, then the stop
  EXPECT_EQ(view.signalText, "趋势转卖");
  EXPECT_EQ(panels.text(9), "panel text");

  view.signalRow = 9;
  judgeSignalRow(view, panels);
  EXPECT_EQ(panels.text(9), "趋势买强 BUY");
}

TEST(TrendSignal, PatternTextAndUnknownPatterns) {
  TrendFlags flags;
  flags.bits = {1, 1, 0, 0};
  EXPECT_EQ(flags.pattern(), "1100");
  EXPECT_EQ(verdictOfPattern(""), std::nullopt);
  EXPECT_EQ(verdictOfPattern("11"), std::nullopt);
  EXPECT_EQ(verdictOfPattern("11111"), std::nullopt);
}

}  // namespace
}  // namespace analysis
