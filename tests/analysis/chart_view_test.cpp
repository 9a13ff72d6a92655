/*
 * Checks how a view's length and shift choose the bars that the window and dispersion tables are
 * built from. A test sets KN and the shift, by resetView or by hand, then calls a rebuild and
 * compares the stored table with one built directly from the same numbers. rebuildWindow also
 * refreshes the caption, the verdict and the panels, while the period name carries over from one
 * build to the next when no new one is recognised.
 */
#include "analysis/chart_view.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "analysis/dispersion.h"
#include "analysis/status_panels.h"
#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/date.h"
#include "base/number_format.h"

namespace analysis {
namespace {

// `bars` bars on consecutive calendar days from 2019-01-01 (every `dayStep` days), closes on
// a parabola peaking at bar `peak`: rising before it, falling after it. A parabola is its own
// degree-4 and degree-5 fit, so the trend curves follow the closes.
quotes::PriceSeries parabolaSeries(int bars, int peak, int dayStep = 1) {
  quotes::PriceSeries series(quotes::kPriceColumns, static_cast<std::size_t>(bars));
  // The date is valid, so the optional can be dereferenced.
  const double first = *base::serialDay(2019, 1, 1);
  for (int i = 0; i < bars; ++i) {
    const auto r = static_cast<std::size_t>(i);
    const double d = i - peak;
    // With the peak at bar 200, bar 179 closes at 995.59 on the way up and bar 299 at 901.99 on
    // the way down, so moving the view across the peak turns the verdict round.
    const double close = 1000.0 - 0.01 * d * d;
    series(quotes::kDate, r) = first + i * dayStep;
    series(quotes::kOpen, r) = close - 1.0;
    series(quotes::kHigh, r) = close + 2.0;
    series(quotes::kLow, r) = close - 2.0;
    series(quotes::kClose, r) = close;
    series(quotes::kVolume, r) = 1000.0 + i;
  }
  return series;
}

// Only the length and the shift go back; the period name and the verdict text stay until a rebuild
// replaces them.
TEST(ChartView, ResetGoesBackTo144BarsAtTheNewestBar) {
  ChartView view;
  view.kn = 987;
  view.viewShift = -60;
  view.periodName = "日线";
  view.signalText = "注意回落";
  resetView(view);
  EXPECT_EQ(view.kn, 144);
  EXPECT_EQ(view.viewShift, 0);
  EXPECT_EQ(view.periodName, "日线");
  EXPECT_EQ(view.signalText, "注意回落");
}

TEST(ChartView, RebuildWindowWritesCaptionAndTheVerdictOfTheNewestRow) {
  const quotes::PriceSeries series = parabolaSeries(300, 200);
  ChartView view;
  resetView(view);
  StatusPanels panels;

  rebuildWindow(view, series, "600000 示例股份", panels);

  EXPECT_EQ(view.windowTable, buildWindowTable(series, 144, 0));
  EXPECT_EQ(view.signalRow, 144);
  EXPECT_EQ(panels.text(1), "600000 示例股份");
  EXPECT_EQ(panels.text(2), "KN=144");
  EXPECT_EQ(panels.text(3), base::formatDate(*series(quotes::kDate, 299)));
  EXPECT_EQ(panels.text(7), "收盘: " + base::formatNumber(*series(quotes::kClose, 299)));
  EXPECT_EQ(panels.text(8), "成交量: 1299");
  EXPECT_EQ(panels.text(10), "日线");
  // Past the peak both curves fall.
  EXPECT_EQ(view.signalText, "趋势卖强 SELL");
  EXPECT_EQ(panels.text(9), "趋势卖强 SELL");
  EXPECT_EQ(panels.text(9), verdictOfRow(view.windowTable, 144));

  // Moved back before the peak: the verdict and the caption are those of the new newest row.
  view.viewShift = -120;
  // A shift of -120 makes bar 299 - 120 = 179 the newest row. It lies before the peak, and its
  // volume is 1000 + 179 = 1179.
  rebuildWindow(view, series, "600000 示例股份", panels);
  EXPECT_EQ(view.windowTable, buildWindowTable(series, 144, -120));
  EXPECT_EQ(panels.text(3), base::formatDate(*series(quotes::kDate, 179)));
  EXPECT_EQ(panels.text(8), "成交量: 1179");
  EXPECT_EQ(panels.text(9), "趋势买强 BUY");
  EXPECT_EQ(view.viewShift, -120);
}

TEST(ChartView, ViewBeforeTheFirstBarShowsEmptyCaptionAndKeepsThePeriod) {
  const quotes::PriceSeries series = parabolaSeries(300, 200);
  ChartView view;
  resetView(view);
  StatusPanels panels;
  rebuildWindow(view, series, "x", panels);
  // The period must be known at this point, or the last check below would not show that it was
  // kept.
  ASSERT_EQ(panels.text(10), "日线");

  // 1000 bars back from bar 299 lies before bar 0, so the newest row holds empty cells.
  view.viewShift = -1000;
  rebuildWindow(view, series, "x", panels);
  EXPECT_EQ(panels.text(3), "");
  EXPECT_EQ(panels.text(4), "开盘: ");
  EXPECT_EQ(panels.text(7), "收盘: ");
  EXPECT_EQ(panels.text(8), "成交量: ");
  EXPECT_EQ(panels.text(10), "日线");
}

TEST(ChartView, PeriodStaysAcrossAFileWhosePeriodIsNotRecognised) {
  ChartView view;
  StatusPanels panels;
  resetView(view);
  rebuildWindow(view, parabolaSeries(300, 200), "daily", panels);
  ASSERT_EQ(panels.text(10), "日线");

  // Bars two days apart have a gap of 2880 minutes, which has no name, so the name from the first
  // file remains.
  const quotes::PriceSeries everyOtherDay = parabolaSeries(200, 100, 2);
  resetView(view);
  rebuildWindow(view, everyOtherDay, "two-day", panels);
  EXPECT_EQ(panels.text(1), "two-day");
  EXPECT_EQ(panels.text(3), base::formatDate(*everyOtherDay(quotes::kDate, 199)));
  EXPECT_EQ(view.periodName, "日线");
  EXPECT_EQ(panels.text(10), "日线");
}

TEST(ChartView, BothRebuildsClampAPositiveShift) {
  const quotes::PriceSeries series = parabolaSeries(300, 200);

  ChartView window;
  window.kn = 89;
  // A positive shift would point past the newest bar. The rebuild sets it to 0 and stores that in
  // the view, so later moves start from a real position.
  window.viewShift = 30;
  StatusPanels panels;
  rebuildWindow(window, series, "x", panels);
  EXPECT_EQ(window.viewShift, 0);
  EXPECT_EQ(window.windowTable, buildWindowTable(series, 89, 0));
  EXPECT_EQ(window.signalRow, 89);

  // The dispersion path is given its own view, since the first rebuild has already corrected the
  // other one.
  ChartView dispersion;
  dispersion.kn = 89;
  dispersion.viewShift = 30;
  rebuildDispersion(dispersion, series);
  EXPECT_EQ(dispersion.viewShift, 0);
  EXPECT_EQ(dispersion.dispersionTable, buildDispersionTable(series, 89, 0));
}

TEST(ChartView, RebuildDispersionUsesLengthAndShiftOfTheView) {
  const quotes::PriceSeries series = parabolaSeries(300, 200);
  ChartView view;
  view.kn = 233;
  view.viewShift = -30;
  rebuildDispersion(view, series);
  EXPECT_EQ(view.viewShift, -30);
  EXPECT_EQ(view.dispersionTable, buildDispersionTable(series, 233, -30));
  // KN 233 gives rows 0 to 233, hence 234.
  EXPECT_EQ(view.dispersionTable.rows(), 234u);
}

TEST(ChartView, NothingIsBuiltBeforeTheFirstLoad) {
  const quotes::PriceSeries series = parabolaSeries(300, 200);
  ChartView view;  // no KN yet
  view.viewShift = 30;
  StatusPanels panels;
  panels.set(1, "上证指数");
  rebuildWindow(view, series, "x", panels);
  rebuildDispersion(view, series);
  EXPECT_TRUE(view.windowTable.empty());
  EXPECT_TRUE(view.dispersionTable.empty());
  // The shift is still 30: both rebuilds return before they would clamp it, as there is no KN.
  EXPECT_EQ(view.viewShift, 30);
  EXPECT_EQ(panels.text(1), "上证指数");
  EXPECT_EQ(panels.text(9), "");
}

}  // namespace
}  // namespace analysis
