#include "analysis/trend_signal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <random>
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
      const std::optional<TrendFlags> flags = trendFlagsOfRow(table, row);
      ASSERT_TRUE(flags);
      EXPECT_EQ(flags->pattern(), c.pattern);
      EXPECT_EQ(verdictOfPattern(flags->pattern()), c.verdict);
      // The first rows that can be judged have no earlier verdict to keep.
      EXPECT_EQ(verdictOfRow(table, row), c.verdict.value_or(""));
    }
  }
}

// Twelve rows whose fits give, from row 5 on, the patterns of the cases below; all four without a
// verdict of their own are among them.
WindowTable twelveJudgedRows() {
  constexpr std::array<double, 12> kFit4Values{1, 1, 1, 3, 1, 3, 1, 3, 2, 4, 3, 5};
  constexpr std::array<double, 12> kFit5Values{1, 1, 3, 1, 1, 3, 1, 2, 2, 2, 3, 1};
  WindowTable table = emptyTable(kFit4Values.size());
  for (std::size_t r = 0; r < kFit4Values.size(); ++r) {
    table(kFit4, r) = kFit4Values[r];
    table(kFit5, r) = kFit5Values[r];
  }
  return table;
}

// The verdict of a row is its pattern's, or the one in force at the newest earlier row with a
// verdict, or none; never what an earlier call judged.
TEST(TrendSignal, ARowWithoutAVerdictOfItsOwnTakesTheNewestEarlierOne) {
  struct RowCase {
    int row;
    std::string pattern;  // empty: the row cannot be judged
    std::string verdict;
  };
  const RowCase cases[] = {
      {0, "", ""},
      {4, "", ""},
      {5, "0101", ""},  // no earlier row can be judged
      {6, "0000", "趋势卖强 SELL"},
      {7, "0110", "趋势卖强 SELL"},  // row 6's
      {8, "1001", "趋势卖强 SELL"},  // row 6's, over row 7
      {9, "1111", "趋势买强 BUY"},
      {10, "1010", "趋势买强 BUY"},  // row 9's; row 11 after it plays no part
      {11, "1100", "注意回落"},
      {12, "", ""},  // past the table
      {-1, "", ""},
  };
  const WindowTable table = twelveJudgedRows();
  for (const RowCase& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    const std::optional<TrendFlags> flags = trendFlagsOfRow(table, c.row);
    EXPECT_EQ(flags ? flags->pattern() : "", c.pattern);
    EXPECT_EQ(verdictOfRow(table, c.row), c.verdict);
  }
}

// Every cell the four flags compare must hold a value; one empty cell and there is no verdict
// (an empty cell read as 0 made "0000", "趋势卖强 SELL", of an empty file).
TEST(TrendSignal, AnEmptyComparedCellMeansNoVerdict) {
  struct MissingCase {
    std::size_t column;
    std::size_t row;  // emptied, against judged row 9
    bool judged;      // row 9 still judged: the cell is not one it compares
  };
  const MissingCase cases[] = {
      {kFit4, 9, false}, {kFit4, 7, false}, {kFit4, 6, false}, {kFit4, 8, true},
      {kFit4, 4, true},  {kFit5, 9, false}, {kFit5, 6, false}, {kFit5, 4, false},
      {kFit5, 8, true},  {kFit5, 5, true},  {kFit5, 7, true},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.column) + " row " + std::to_string(c.row));
    WindowTable table = tableWithPattern("1111", 9);
    table(c.column, c.row) = std::nullopt;
    EXPECT_EQ(trendFlagsOfRow(table, 9).has_value(), c.judged);
    EXPECT_EQ(verdictOfRow(table, 9), c.judged ? "趋势买强 BUY" : "");
  }

  // A table of empty fits (a file of fewer than 149 bars, or none): no row has a verdict.
  const WindowTable empty = emptyTable(145);
  for (const int row : {0, 4, 5, 100, 144}) {
    EXPECT_FALSE(trendFlagsOfRow(empty, row)) << row;
    EXPECT_EQ(verdictOfRow(empty, row), "") << row;
  }
  EXPECT_FALSE(trendFlagsOfRow(WindowTable(), 5));

  // The fits starting at row 3: rows 3 ... 7 cannot be judged, row 8 is the first.
  WindowTable late = twelveJudgedRows();
  for (std::size_t r = 0; r < 3; ++r) late(kFit4, r) = late(kFit5, r) = std::nullopt;
  for (int row = 0; row < 8; ++row) EXPECT_EQ(verdictOfRow(late, row), "") << row;
  EXPECT_EQ(trendFlagsOfRow(late, 8)->pattern(), "1001");
  EXPECT_EQ(verdictOfRow(late, 8), "") << "row 6, whose SELL row 8 kept, has no data here";
  EXPECT_EQ(verdictOfRow(late, 9), "趋势买强 BUY");
}

TEST(TrendSignal, EqualValuesGiveZero) {
  WindowTable table = tableWithPattern("1111", 5);
  table(kFit4, 3) = table(kFit4, 5);  // flag 0: row 5 against row 3
  table(kFit5, 0) = table(kFit5, 5);  // flag 3: row 5 against row 0
  EXPECT_EQ(trendFlagsOfRow(table, 5)->pattern(), "0110");
}

// What panel 9 shows depends on the row alone: the same after any earlier call, also when the
// earlier call judged another table (the previous stock).
TEST(TrendSignal, PanelNineDependsOnTheJudgedRowAlone) {
  const WindowTable table = twelveJudgedRows();
  const WindowTable other = tableWithPattern("1100", 5);  // "注意回落" at row 5
  for (int row = -1; row <= 12; ++row) {
    for (const int before : {-1, 5, 6, 9, 11}) {
      SCOPED_TRACE("row " + std::to_string(row) + " after row " + std::to_string(before));
      for (const bool otherStock : {false, true}) {
        ChartView view;
        StatusPanels panels;
        view.windowTable = otherStock ? other : table;
        view.signalRow = otherStock ? 5 : before;
        judgeSignalRow(view, panels);

        view.windowTable = table;
        view.signalRow = row;
        judgeSignalRow(view, panels);
        EXPECT_EQ(view.signalText, verdictOfRow(table, row));
        EXPECT_EQ(panels.text(9), view.signalText);
        const std::optional<TrendFlags> flags = trendFlagsOfRow(table, row);
        EXPECT_EQ(view.signalBits, flags ? flags->bits : Bits{});
      }
    }
  }
}

TEST(TrendSignal, PatternTextAndUnknownPatterns) {
  TrendFlags flags;
  flags.bits = {1, 1, 0, 0};
  EXPECT_EQ(flags.pattern(), "1100");
  EXPECT_EQ(verdictOfPattern(""), std::nullopt);
  EXPECT_EQ(verdictOfPattern("11"), std::nullopt);
  EXPECT_EQ(verdictOfPattern("11111"), std::nullopt);
}

// The newest bar's verdict computed on its own is the whole window's, for random walks of
// many lengths and every window length: also where the newest pattern has no verdict of its
// own and the verdict comes from an earlier row of the window.
TEST(TrendSignal, TheNewestBarsVerdictAloneIsTheWindowsVerdict) {
  std::mt19937 engine(20270102u);
  std::normal_distribution<double> step(0.0, 0.02);
  int borrowed = 0;
  int judged = 0;
  for (const std::size_t bars : {std::size_t{0}, std::size_t{148}, std::size_t{149},
                                 std::size_t{155}, std::size_t{400}, std::size_t{1300}}) {
    for (int seed = 0; seed < 60; ++seed) {
      quotes::PriceSeries series(quotes::kPriceColumns, bars);
      double close = 10;
      for (std::size_t row = 0; row < bars; ++row) {
        close *= 1 + step(engine);
        series(quotes::kDate, row) = 40000.0 + static_cast<double>(row);
        series(quotes::kClose, row) = close;
      }
      for (const int kn : {89, 144, 233, 987}) {
        SCOPED_TRACE(std::to_string(bars) + " bars, KN " + std::to_string(kn));
        const WindowTable table = buildWindowTable(series, kn, 0);
        const std::string expected = verdictOfRow(table, kn);
        EXPECT_EQ(verdictOfNewestBar(series, kn), expected);
        if (const std::optional<TrendFlags> flags = trendFlagsOfRow(table, kn)) {
          ++judged;
          if (!verdictOfPattern(flags->pattern())) ++borrowed;
        }
      }
    }
  }
  EXPECT_GT(judged, 0);
  EXPECT_GT(borrowed, 0) << "some newest patterns take an earlier row's verdict";
}

}  // namespace
}  // namespace analysis
