/*
 * Checks the way from a view's window table to the texts of the status panels. Small helpers build
 * a view with two dated rows and run describeView, which derives the period name from the gap
 * between them; other tests fill the newest row and read the panels back. The last tests take the
 * caption record that rebuildWindow leaves in the view and format it with showCaption and
 * showVerdict. Panels keep their text between calls, so several tests seed them first, to tell a
 * panel that was cleared from one that was left alone.
 */
#include "analysis/caption.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/chart_view.h"
#include "analysis/status_panels.h"
#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/date.h"

namespace analysis {
namespace {

constexpr int kMinutesPerDay = 1440;

// Single gaps have names (1, 5, 15 and 30 minutes; 1, 7 and 30 days), but the hour covers a range
// from 60 to 150 minutes, because the bar after the lunch break comes 150 minutes after the one
// before it. Neighbours such as 29, 31, 59 and 151 pin the edges, and a negative gap has no name.
TEST(BarPeriod, RulesAtTheirBoundaries) {
  struct PeriodCase {
    std::int64_t minutes;
    std::optional<std::string> name;
  };
  const PeriodCase cases[] = {
      {0, std::nullopt},
      {1, "1分钟"},
      {2, std::nullopt},
      {5, "5分钟"},
      {15, "15分钟"},
      {29, std::nullopt},
      {30, "30分钟"},
      {31, std::nullopt},
      {59, std::nullopt},
      {60, "60分钟"},
      {95, "60分钟"},
      {150, "60分钟"},
      {151, std::nullopt},
      {kMinutesPerDay - 1, std::nullopt},
      {kMinutesPerDay, "日线"},
      {3 * kMinutesPerDay, std::nullopt},  // Friday to Monday
      {7 * kMinutesPerDay, "周线"},
      {30 * kMinutesPerDay, "月线"},
      {31 * kMinutesPerDay, std::nullopt},
      {-30, std::nullopt},
      {-kMinutesPerDay, std::nullopt},
  };
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(periodNameOfMinutes(c.minutes), c.name);
  }
}

// An empty cell gives an empty text while a stored 0 gives "0", so a missing value stays distinct
// from a zero.
TEST(CaptionCells, NumbersInShortestFormDatesWithTimeOnlyWhenNotMidnight) {
  EXPECT_EQ(formatValueCell(10.5), "10.5");
  EXPECT_EQ(formatValueCell(12.30), "12.3");
  EXPECT_EQ(formatValueCell(375555000.0), "375555000");
  EXPECT_EQ(formatValueCell(0.0), "0");
  EXPECT_EQ(formatValueCell(std::nullopt), "");

  EXPECT_EQ(formatDateCell(base::readDate("2019-06-28")), "2019-06-28");
  EXPECT_EQ(formatDateCell(base::readDate("2019-06-28-09:35")), "2019-06-28 09:35");
  EXPECT_EQ(formatDateCell(std::nullopt), "");
}

// A view of KN + 1 rows whose rows KN - 2 and KN - 1 carry the two dates.
ChartView viewWithDates(int kn, base::Cell earlier, base::Cell later) {
  // `kn` must be at least 2: kn - 2 is cast to an unsigned index, so a kn of 1 would turn into a
  // huge row number.
  ChartView view;
  view.kn = kn;
  // Rows run from 0 to KN, so a KN of 144 needs 145 rows and the newest bar sits in row 144.
  view.windowTable = WindowTable(kWindowColumns, static_cast<std::size_t>(kn) + 1);
  view.windowTable(quotes::kDate, static_cast<std::size_t>(kn - 2)) = earlier;
  view.windowTable(quotes::kDate, static_cast<std::size_t>(kn - 1)) = later;
  return view;
}

// Returns the period name the view holds after describeView has seen the two dates. `before` is
// the name it held earlier, so a gap without a name gives `before` back. Panel 10 is compared with
// the view on each call, so the two cannot drift apart unnoticed.
std::string periodAfter(const std::string& earlier, const std::string& later,
                        const std::string& before = "") {
  ChartView view = viewWithDates(144, base::readDate(earlier), base::readDate(later));
  view.periodName = before;
  StatusPanels panels;
  describeView(view, "", panels);
  EXPECT_EQ(panels.text(10), view.periodName);
  return view.periodName;
}

TEST(BarPeriod, RecognisedFromTheTwoBarsBeforeTheNewest) {
  EXPECT_EQ(periodAfter("2019-06-27", "2019-06-28"), "日线");
  EXPECT_EQ(periodAfter("2019-06-21", "2019-06-28"), "周线");
  EXPECT_EQ(periodAfter("2019-06-01", "2019-07-01"), "月线");          // 30 days
  EXPECT_EQ(periodAfter("2019-07-01", "2019-08-01", "日线"), "日线");  // 31 days: kept
  // A weekend gap keeps the previous period; a fresh program shows nothing.
  EXPECT_EQ(periodAfter("2019-06-28", "2019-07-01", "5分钟"), "5分钟");
  // The same three-day gap with no earlier name: there is nothing to keep, so the text stays
  // empty.
  EXPECT_EQ(periodAfter("2019-06-28", "2019-07-01"), "");
  // Intraday bars: times stored as fractions of a day still give whole minutes.
  EXPECT_EQ(periodAfter("2019-06-28-09:30", "2019-06-28-09:35"), "5分钟");
  EXPECT_EQ(periodAfter("2019-06-28-09:35", "2019-06-28-09:36"), "1分钟");
  EXPECT_EQ(periodAfter("2019-06-28-09:45", "2019-06-28-10:00"), "15分钟");
  EXPECT_EQ(periodAfter("2019-06-28-10:00", "2019-06-28-10:30"), "30分钟");
  EXPECT_EQ(periodAfter("2019-06-28-10:30", "2019-06-28-11:30"), "60分钟");
  // 11:30 to 14:00 is 150 minutes, the longest gap still taken for an hour; one minute more, on
  // the next line, keeps the earlier name.
  EXPECT_EQ(periodAfter("2019-06-28-11:30", "2019-06-28-14:00"), "60分钟");
  EXPECT_EQ(periodAfter("2019-06-28-11:30", "2019-06-28-14:01", "日线"), "日线");
  EXPECT_EQ(periodAfter("2019-06-28-10:00", "2019-06-28-10:29", "日线"), "日线");
  EXPECT_EQ(periodAfter("2019-06-28-10:00", "2019-06-28-10:31", "日线"), "日线");
  // 10:01 to 11:00 is 59 minutes, just under the hour, so the earlier name stays.
  EXPECT_EQ(periodAfter("2019-06-28-10:01", "2019-06-28-11:00", "日线"), "日线");
}

// With both date cells empty there is no gap to measure. The old name must survive and still be
// written to panel 10.
TEST(BarPeriod, RowsBeforeTheFirstBarKeepThePeriod) {
  ChartView view = viewWithDates(144, std::nullopt, std::nullopt);
  view.periodName = "周线";
  StatusPanels panels;
  describeView(view, "", panels);
  EXPECT_EQ(view.periodName, "周线");
  EXPECT_EQ(panels.text(10), "周线");
}

TEST(BarPeriod, UsesRowsKnMinusTwoAndKnMinusOneNotTheNewestRow) {
  ChartView view = viewWithDates(89, base::readDate("2019-06-27"), base::readDate("2019-06-28"));
  // The newest row is a week later: it does not take part.
  view.windowTable(quotes::kDate, 89) = base::readDate("2019-07-05");
  // With KN 89 the gap must come from rows 87 and 88, one day apart. Rows 86 and 87, and also rows
  // 88 and 89, are seven days apart, so an index off by one in either direction would give the
  // weekly name.
  view.windowTable(quotes::kDate, 86) = base::readDate("2019-06-20");
  StatusPanels panels;
  describeView(view, "", panels);
  EXPECT_EQ(view.periodName, "日线");
}

TEST(Caption, PanelsShowNameLengthAndTheNewestRowOfTheView) {
  ChartView view;
  view.kn = 233;
  view.windowTable = WindowTable(kWindowColumns, 234);
  view.windowTable(quotes::kDate, 233) = base::readDate("2019-06-28");
  view.windowTable(quotes::kOpen, 233) = 10.5;
  view.windowTable(quotes::kHigh, 233) = 12.30;
  view.windowTable(quotes::kLow, 233) = 9.0;
  view.windowTable(quotes::kClose, 233) = 3473.07;
  view.windowTable(kWindowVolume, 233) = 15146271.0;
  view.windowTable(quotes::kOpen, 232) = 99.0;  // the row before must not show
  view.windowTable(kWindowVolume, 232) = 30973313.0;
  // Panels 8 and 9 are seeded with text from elsewhere. describeView must overwrite the volume, so
  // that it belongs to the same bar as the prices, and must leave the verdict in panel 9 alone.
  StatusPanels panels;
  panels.set(8, "成交量: 30973313");  // another bar's, left by the crosshair
  panels.set(9, "趋势转买");

  describeView(view, "600000 示例股份", panels);

  EXPECT_EQ(panels.text(1), "600000 示例股份");
  EXPECT_EQ(panels.text(2), "KN=233");
  EXPECT_EQ(panels.text(3), "2019-06-28");
  EXPECT_EQ(panels.text(4), "开盘: 10.5");
  EXPECT_EQ(panels.text(5), "最高: 12.3");
  EXPECT_EQ(panels.text(6), "最低: 9");
  EXPECT_EQ(panels.text(7), "收盘: 3473.07");
  EXPECT_EQ(panels.text(8), "成交量: 15146271");  // the same bar as panels 3 ... 7
  EXPECT_EQ(panels.text(9), "趋势转买");

  view.windowTable(quotes::kDate, 233) = base::readDate("2019-06-28-09:35");
  describeView(view, "600000 示例股份", panels);
  EXPECT_EQ(panels.text(3), "2019-06-28 09:35");
}

// The table has 145 rows, so row 144 exists but holds empty cells. The old values must then give
// way to bare labels; a row that does not exist leaves the panels as they were.
TEST(Caption, EmptyRowShowsOnlyTheLabels) {
  ChartView view;
  view.kn = 144;
  view.windowTable = WindowTable(kWindowColumns, 145);
  StatusPanels panels;
  panels.set(3, "2019-06-28");
  panels.set(4, "开盘: 10.5");
  panels.set(8, "成交量: 1000");

  describeView(view, "999999 上证指数", panels);

  EXPECT_EQ(panels.text(3), "");
  EXPECT_EQ(panels.text(4), "开盘: ");
  EXPECT_EQ(panels.text(5), "最高: ");
  EXPECT_EQ(panels.text(6), "最低: ");
  EXPECT_EQ(panels.text(7), "收盘: ");
  EXPECT_EQ(panels.text(8), "成交量: ");
}

TEST(Caption, StepsWithoutTheirRowsLeaveTheirPanels) {
  StatusPanels panels;
  for (int panel = 1; panel <= StatusPanels::kCount; ++panel) panels.set(panel, "old");

  // Without a KN the length and bar panels are skipped, but the name and the period need no row
  // and are written all the same.
  ChartView noWindow;  // no load yet: no KN, no table
  noWindow.periodName = "日线";
  describeView(noWindow, "999999 上证指数", panels);
  EXPECT_EQ(panels.text(1), "999999 上证指数");
  EXPECT_EQ(panels.text(2), "old");
  EXPECT_EQ(panels.text(3), "old");
  EXPECT_EQ(panels.text(7), "old");
  EXPECT_EQ(panels.text(8), "old");
  EXPECT_EQ(panels.text(10), "日线");

  // A KN is enough for panel 2, while the bar panels also need row 144, which a table of 10 rows
  // lacks. Panel 10 becomes empty because this new view carries no period name.
  ChartView shortTable;  // a table too short for row KN
  shortTable.kn = 144;
  shortTable.windowTable = WindowTable(kWindowColumns, 10);
  describeView(shortTable, "x", panels);
  EXPECT_EQ(panels.text(2), "KN=144");
  EXPECT_EQ(panels.text(4), "old");
  EXPECT_EQ(panels.text(8), "old");
  EXPECT_EQ(panels.text(10), "");
}

// `bars` daily bars from 2019-01-01 whose closes rise to bar `peak` and fall after it.
quotes::PriceSeries peakSeries(int bars, int peak) {
  quotes::PriceSeries series(quotes::kPriceColumns, static_cast<std::size_t>(bars));
  const double first = *base::serialDay(2019, 1, 1);
  for (int i = 0; i < bars; ++i) {
    const auto r = static_cast<std::size_t>(i);
    const double d = i - peak;
    // A bar 99 past the peak closes at 1000 - 0.01 * 9801 = 901.99. The volume grows by one with
    // each bar, so a volume identifies its bar.
    const double close = 1000.0 - 0.01 * d * d;
    series(quotes::kDate, r) = first + i;
    series(quotes::kOpen, r) = close - 1.0;
    series(quotes::kHigh, r) = close + 2.0;
    series(quotes::kLow, r) = close - 2.0;
    series(quotes::kClose, r) = close;
    series(quotes::kVolume, r) = 1000.0 + i;
  }
  return series;
}

TEST(CaptionRecord, AWindowBuildHoldsTheCaptionBarsValuesItsFlagsAndVerdict) {
  const quotes::PriceSeries series = peakSeries(300, 200);
  ChartView view;
  // The reset must come first: it sets KN to 144, and without a KN rebuildWindow builds nothing.
  resetView(view);

  rebuildWindow(view, series, "600000 示例股份");

  const Caption& caption = view.caption;
  const WindowTable& table = view.windowTable;
  EXPECT_EQ(caption.name, "600000 示例股份");
  EXPECT_EQ(caption.kn, 144);
  ASSERT_TRUE(caption.bar.has_value());
  const CaptionBar expected{table(quotes::kDate, 144),  table(quotes::kOpen, 144),
                            table(quotes::kHigh, 144),  table(quotes::kLow, 144),
                            table(quotes::kClose, 144), table(kWindowVolume, 144)};
  EXPECT_EQ(*caption.bar, expected);
  // 300 bars with no shift put bar 299 into row 144.
  EXPECT_EQ(caption.bar->close, series(quotes::kClose, 299));  // row KN is the newest bar
  EXPECT_EQ(caption.period, "日线");
  const std::optional<TrendFlags> flags = trendFlagsOfRow(table, 144);
  ASSERT_TRUE(flags.has_value());
  ASSERT_TRUE(caption.flags.has_value());
  EXPECT_EQ(caption.flags->bits, flags->bits);
  EXPECT_EQ(caption.verdict, verdictOfRow(table, 144));
  // The verdict is held in the record and in the view, and both must match the one derived from
  // the table row.
  EXPECT_EQ(caption.verdict, view.signalText);

  // The panels made from the record are those of the build that shows them.
  StatusPanels shown;
  ChartView other;
  resetView(other);
  rebuildWindow(other, series, "600000 示例股份", shown);
  // Fresh panels filled from the record alone must equal those that the other overload of
  // rebuildWindow filled while building.
  StatusPanels formatted;
  formatted.showCaption(caption);
  formatted.showVerdict(caption);
  for (int panel = 1; panel <= StatusPanels::kCount; ++panel)
    EXPECT_EQ(formatted.text(panel), shown.text(panel)) << panel;
}

TEST(CaptionRecord, TheFormatterMakesEachPanelsTextFromTheValues) {
  Caption caption;
  caption.name = "999999 上证指数";
  caption.kn = 233;
  caption.bar = CaptionBar{
      base::readDate("2019-06-28-09:35"), 10.5, 12.30, std::nullopt, 3473.07, 15146271.0};
  caption.verdict = "趋势买强 BUY";
  caption.period = "5分钟";
  StatusPanels panels;
  panels.showCaption(caption);
  panels.showVerdict(caption);
  // Panels count from 1 and this array from 0, hence panel - 1 below. The array needs an entry for
  // every panel up to kCount.
  const char* expected[] = {"999999 上证指数", "KN=233", "2019-06-28 09:35", "开盘: 10.5",
                            "最高: 12.3",      "最低: ", "收盘: 3473.07",    "成交量: 15146271",
                            "趋势买强 BUY",    "5分钟"};
  for (int panel = 1; panel <= StatusPanels::kCount; ++panel)
    EXPECT_EQ(panels.text(panel), expected[panel - 1]) << panel;

  // No length, no bar, a bar without volume: their panels keep what they showed.
  for (int panel = 1; panel <= StatusPanels::kCount; ++panel) panels.set(panel, "old");
  // The record has a name but no KN and no bar. Its period is a plain text, so an empty one clears
  // panel 10 instead of leaving it. Panel 9 keeps its text because showVerdict is not called here.
  Caption bare;
  bare.name = "x";
  panels.showCaption(bare);
  EXPECT_EQ(panels.text(1), "x");
  EXPECT_EQ(panels.text(2), "old");
  EXPECT_EQ(panels.text(4), "old");
  EXPECT_EQ(panels.text(9), "old");
  EXPECT_EQ(panels.text(10), "");
  // A default bar has no volume at all, so panel 8 is left alone, while the empty date and prices
  // are still written.
  panels.showBar(CaptionBar{});
  EXPECT_EQ(panels.text(3), "");
  EXPECT_EQ(panels.text(7), "收盘: ");
  EXPECT_EQ(panels.text(8), "old");
}

}  // namespace
}  // namespace analysis
