#include "charts/drawing_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/period_bars.h"
#include "charts/drawing_test_support.h"
#include "charts/price_panel.h"
#include "charts/recording_canvas.h"
#include "charts/render_test_support.h"

namespace charts {
namespace {

using testing::dateOf;
using testing::day;
using testing::drawingOf;
using testing::frameOf;
using testing::weekdaySeries;

std::vector<std::string> drawn(const Drawings& drawings, const DrawingFrame& frame,
                               std::size_t* hidden = nullptr) {
  RecordingCanvas canvas(2000, 1290);
  const DrawingsDrawn result = drawDrawings(canvas, drawings, frame);
  if (hidden) *hidden = result.hidden;
  return canvas.commands();
}

TEST(DrawingAnchorBar, FindsTheBarOfItsDateOrTheBuiltBarHoldingIt) {
  const quotes::PriceSeries days = weekdaySeries(30);  // 2025-01-06 ... 2025-02-14
  const quotes::PriceSeries weeks = analysis::buildPeriodBars(days, analysis::BuiltPeriod::Week);
  const quotes::PriceSeries months = analysis::buildPeriodBars(days, analysis::BuiltPeriod::Month);
  ASSERT_EQ(weeks.rows(), 6u);
  ASSERT_EQ(months.rows(), 2u);
  using P = analysis::BuiltPeriod;
  struct Case {
    const char* what;
    const quotes::PriceSeries* series;
    std::optional<P> period;
    double time;
    std::optional<std::size_t> bar;
  } const cases[] = {
      {"its own day", &days, std::nullopt, day(2025, 1, 8), 2},
      {"a second later is still that bar", &days, std::nullopt, day(2025, 1, 8) + 1.0 / 86400, 2},
      {"a Saturday is no bar of a daily file", &days, std::nullopt, day(2025, 1, 11), std::nullopt},
      {"after the last bar", &days, std::nullopt, day(2025, 2, 17), std::nullopt},
      {"before the first bar", &days, std::nullopt, day(2025, 1, 3), std::nullopt},
      {"a Wednesday on its week", &weeks, P::Week, day(2025, 1, 15), 1},
      {"a Monday on its week", &weeks, P::Week, day(2025, 1, 20), 2},
      {"the week's own date", &weeks, P::Week, day(2025, 1, 24), 2},
      {"a week past the file", &weeks, P::Week, day(2025, 2, 19), std::nullopt},
      {"a January day on January", &months, P::Month, day(2025, 1, 2), 0},
      {"a February day on February", &months, P::Month, day(2025, 2, 3), 1},
      {"a March day on no month", &months, P::Month, day(2025, 3, 3), std::nullopt},
      {"a daily anchor needs its period to fall on a week", &weeks, std::nullopt, day(2025, 1, 15),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(barOfAnchor(*c.series, c.time, c.period), c.bar) << c.what;
}

TEST(DrawingAnchorBar, MinuteAnchorsFallOnTheBuiltBarWhoseIntervalHoldsThem) {
  quotes::PriceSeries bars(quotes::kPriceColumns, 3);
  const double monday = day(2025, 1, 6);
  const double minute = 1.0 / 1440;
  // 60-minute bars of one morning and the first of the afternoon.
  const double times[] = {monday + 630 * minute, monday + 690 * minute, monday + 840 * minute};
  for (std::size_t i = 0; i < 3; ++i) bars(quotes::kDate, i) = times[i];
  const auto hour = analysis::BuiltPeriod::Minutes60;
  EXPECT_EQ(barOfAnchor(bars, monday + 575 * minute, hour), 0u);                // 09:35
  EXPECT_EQ(barOfAnchor(bars, monday + 631 * minute, hour), 1u);                // 10:31
  EXPECT_EQ(barOfAnchor(bars, monday + 690 * minute, hour), 1u);                // 11:30 itself
  EXPECT_EQ(barOfAnchor(bars, monday + 785 * minute, hour), 2u);                // 13:05
  EXPECT_EQ(barOfAnchor(bars, monday + 1 + 575 * minute, hour), std::nullopt);  // next day
}

TEST(DrawingShapes, EachToolDrawsAtItsBarsAndPricesAndFollowsKnShiftAndSize) {
  const quotes::PriceSeries series = weekdaySeries(20);
  // Bars 13 and 17 at prices 12 and 16 (y 200 and 600); a third point on bar 14 at 13 (y 300).
  const DrawingAnchor a{dateOf(series, 13), 12};
  const DrawingAnchor b{dateOf(series, 17), 16};
  const DrawingAnchor c{dateOf(series, 14), 13};
  const Drawing trend = drawingOf(DrawingTool::TrendLine, {a, b});
  const Drawing ray = drawingOf(DrawingTool::Ray, {a, b});
  const Drawing level = drawingOf(DrawingTool::HorizontalLine, {c});
  const Drawing channel = drawingOf(DrawingTool::Channel, {a, b, c});
  const Drawing note = drawingOf(DrawingTool::Note, {c}, "突破");
  struct View {
    int kn, shift;
    double extentWidth;
  };
  // KN 8: bar 11 is row 0 and a wick lies at x = 25 + 40 row (bars 13, 14, 17 at 105, 145, 265).
  const View plain{8, 0, 2000};
  // KN 18: pitch 20, body -10, x = 5 + 20 row, bar 1 is row 0 (bars at 245, 265, 325).
  const View longer{18, 0, 2000};
  // Shifted 2 bars into the past: bar 9 is row 0 (bars at 185, 225, 345).
  const View shifted{8, -2, 2000};
  // A wider extent: plot 800, pitch 80, body 50, x = 65 + 80 row (bars at 225, 305, 545).
  const View wider{8, 0, 2400};
  const auto line = [](const char* points) {
    return std::string("line ") + points + " 255,255,255 1 solid";
  };
  const auto text = [](const char* point) {
    return std::string("text ") + point + " \"突破\" 10 normal 255,255,255";
  };
  const struct Case {
    const char* what;
    const Drawing& drawing;
    View view;
    std::vector<std::string> commands;
  } cases[] = {
      {"trend line", trend, plain, {line("105 200 265 600")}},
      {"trend line, KN 18", trend, longer, {line("245 200 325 600")}},
      {"trend line, shifted", trend, shifted, {line("185 200 345 600")}},
      {"trend line, wider", trend, wider, {line("225 200 545 600")}},
      // Through (105, 200) and (265, 600) the ray would meet the top border (y 1000) at x 425,
      // beyond the right border 400: it ends there, at y 937.5.
      {"ray", ray, plain, {line("105 200 400 937.5")}},
      {"ray, KN 18", ray, longer, {line("245 200 400 975")}},
      {"ray, shifted", ray, shifted, {line("185 200 400 737.5")}},
      {"ray, wider", ray, wider, {line("225 200 800 918.75")}},
      {"horizontal line", level, plain, {line("0 300 400 300")}},
      {"horizontal line, KN 18", level, longer, {line("0 300 400 300")}},
      {"horizontal line, wider", level, wider, {line("0 300 800 300")}},
      // The parallel runs from the third point by the segment's own run and rise.
      {"channel", channel, plain, {line("105 200 265 600"), line("145 300 305 700")}},
      {"channel, KN 18", channel, longer, {line("245 200 325 600"), line("265 300 345 700")}},
      {"channel, shifted", channel, shifted, {line("185 200 345 600"), line("225 300 385 700")}},
      {"channel, wider", channel, wider, {line("225 200 545 600"), line("305 300 625 700")}},
      {"note", note, plain, {text("145 300")}},
      {"note, KN 18", note, longer, {text("265 300")}},
      {"note, shifted", note, shifted, {text("225 300")}},
      {"note, wider", note, wider, {text("305 300")}},
  };
  for (const Case& test : cases) {
    const DrawingFrame frame =
        frameOf(series, test.view.kn, test.view.shift, test.view.extentWidth);
    EXPECT_EQ(drawn({test.drawing}, frame), test.commands) << test.what;
  }
}

TEST(DrawingShapes, WhatLiesOutsideTheViewIsClippedNotMoved) {
  const quotes::PriceSeries series = weekdaySeries(20);
  // From bar 9 (row -2, x -55) at 11 to bar 13 (x 105) at 12 and beyond the top at 25.
  const DrawingAnchor before{dateOf(series, 9), 11};
  const DrawingAnchor inView{dateOf(series, 13), 12};
  const DrawingAnchor high{dateOf(series, 13), 25};
  struct Case {
    const char* what;
    Drawing drawing;
    std::vector<std::string> commands;
  } const cases[] = {
      // The line y = 100 + (x + 55) * 100 / 160 meets x = 0 at y 134.375.
      {"left end before the view",
       drawingOf(DrawingTool::TrendLine, {before, inView}),
       {"line 0 134.375 105 200 255,255,255 1 solid"}},
      // The price 25 lies at y 1500, above the plot: the line stops at the top border.
      {"right end above the plot",
       drawingOf(DrawingTool::TrendLine, {inView, high}),
       {"line 105 200 105 1000 255,255,255 1 solid"}},
      {"horizontal line above the plot", drawingOf(DrawingTool::HorizontalLine, {high}), {}},
      {"note before the view", drawingOf(DrawingTool::Note, {before}, "早"), {}},
      {"wholly before the view",
       drawingOf(DrawingTool::TrendLine, {before, DrawingAnchor{dateOf(series, 10), 11}}),
       {}},
  };
  for (const Case& test : cases)
    EXPECT_EQ(drawn({test.drawing}, frameOf(series, 8, 0)), test.commands) << test.what;
}

TEST(DrawingShapes, AnchorsWhoseDateIsGoneHideTheDrawingAndAreCounted) {
  const quotes::PriceSeries longer = weekdaySeries(20);
  const quotes::PriceSeries shorter = weekdaySeries(15);  // re-exported without the last 5 bars
  const Drawings drawings{
      drawingOf(DrawingTool::TrendLine, {{dateOf(longer, 12), 12}, {dateOf(longer, 18), 14}}),
      drawingOf(DrawingTool::HorizontalLine, {{dateOf(longer, 13), 13}}),
      drawingOf(DrawingTool::Note, {{dateOf(longer, 19), 13}}, "新"),
  };
  std::size_t hidden = 0;
  EXPECT_EQ(drawn(drawings, frameOf(shorter, 8, 0), &hidden),
            std::vector<std::string>{"line 0 300 400 300 255,255,255 1 solid"});
  EXPECT_EQ(hidden, 2u);
  EXPECT_EQ(hiddenDrawingCount(drawings, shorter, std::nullopt), 2u);
  EXPECT_EQ(hiddenDrawingCount(drawings, longer, std::nullopt), 0u);
}

TEST(DrawingShapes, DailyDrawingsStandOnTheirWeeksAfterAPeriodChange) {
  const quotes::PriceSeries days = weekdaySeries(60);  // twelve whole weeks
  const quotes::PriceSeries weeks = analysis::buildPeriodBars(days, analysis::BuiltPeriod::Week);
  ASSERT_EQ(weeks.rows(), 12u);
  // Wednesday of week 5 and Monday of week 9; with KN 8 week 3 is row 0.
  const Drawing line =
      drawingOf(DrawingTool::TrendLine, {{dateOf(days, 27), 12}, {dateOf(days, 45), 16}});
  EXPECT_EQ(drawn({line}, frameOf(weeks, 8, 0, 2000, analysis::BuiltPeriod::Week)),
            std::vector<std::string>{"line 105 200 265 600 255,255,255 1 solid"});
  // Back on the daily bars the line stands on its days again: at KN 18 (x = 5 + 20 row) and
  // shifted so that bar 27 is row 0, bar 45 is row 18.
  EXPECT_EQ(drawn({line}, frameOf(days, 18, -14)),
            std::vector<std::string>{"line 5 200 365 600 255,255,255 1 solid"});
}

TEST(DrawingShapes, NoDrawingsLeaveThePanelsCommandsAsTheyWere) {
  const quotes::PriceSeries series = weekdaySeries(20);
  std::vector<testing::Bar> bars;
  bars.reserve(9);
  for (int i = 0; i < 9; ++i) bars.push_back(testing::flatBar(12 + i * 0.5));
  const analysis::WindowTable table = testing::windowTableOf(bars);
  RecordingCanvas plain(2000, 1290);
  const PriceDraw plainDraw = drawPricePanel(plain, table, 8);
  RecordingCanvas withLayer(2000, 1290);
  const PriceDraw layerDraw = drawPricePanel(withLayer, table, 8);
  const DrawingsDrawn result = drawDrawings(
      withLayer, {},
      DrawingFrame::of(series, std::nullopt, 8, 0, layerDraw.scale, withLayer.extentWidth()));
  EXPECT_EQ(result.hidden, 0u);
  EXPECT_EQ(withLayer.commands(), plain.commands());
  EXPECT_FALSE(plainDraw.candleGeometry.empty());
}

TEST(DrawingAnchors, APointerSetsTheNearestBarsDateAndItsPriceOrTheNearestOhlc) {
  const quotes::PriceSeries series = weekdaySeries(20);
  const DrawingFrame frame = frameOf(series, 8, 0);
  // x 110 is nearest bar 13 (x 105): open 23, high 25, low 22, close 24 - all above the plot's
  // 20, so a price at y 200 (12) snaps to the low 22.
  struct Case {
    const char* what;
    Point pointer;
    bool snap;
    std::optional<DrawingAnchor> anchor;
  } const cases[] = {
      {"nearest bar, price at the height",
       {110, 250},
       false,
       DrawingAnchor{dateOf(series, 13), 12.5}},
      {"snapped to the low", {110, 250}, true, DrawingAnchor{dateOf(series, 13), 22}},
      {"left of the first row", {-300, 0}, false, DrawingAnchor{dateOf(series, 11), 10}},
      {"right of the last row", {900, 1000}, false, DrawingAnchor{dateOf(series, 19), 20}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(anchorAtPoint(frame, c.pointer, c.snap), c.anchor) << c.what;
  EXPECT_EQ(anchorOnRow(frame, 2, 14.5), (DrawingAnchor{dateOf(series, 13), 14.5}));
  EXPECT_EQ(anchorOnRow(frame, 9, 14.5), std::nullopt);
  // Snapping picks whichever of open, high, low and close is nearest.
  const DrawingFrame low =
      *DrawingFrame::of(series, std::nullopt, 8, -10, PanelScaleRow{20, 10, 1000}, 2000);
  // Bar 3 (open 13, high 15, low 12, close 14) at row 2: a price of 14.4 snaps to the close.
  EXPECT_EQ(anchorAtPoint(low, {105, 440}, true), (DrawingAnchor{dateOf(series, 3), 14}));
}

}  // namespace
}  // namespace charts
