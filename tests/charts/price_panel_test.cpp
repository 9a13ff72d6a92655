/*
 * Checks what the price panel draws beyond a plain candle chart: the two fit lines, their effect
 * on the scale, and the hover zones returned for the candles. Each test builds a few rows, renders
 * them through one helper on a 3100 x 1290 canvas, and compares the returned values or the parsed
 * commands with positions worked out by hand. Horizontal positions follow from the pitch P = 1500
 * / (KN + 2), so changing KN or the canvas width moves the expected numbers.
 */
#include "charts/price_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "charts/recording_canvas.h"
#include "charts/render_test_support.h"

namespace charts {
namespace {

using testing::Bar;
using testing::Command;

// Plot 1500 x 1000.
constexpr double kWidth = 3100, kHeight = 1290;
constexpr double kPlotHeight = 1000;

struct Drawn {
  PriceDraw result;
  std::vector<Command> commands;
};

// The canvas lives only for this call; its commands are parsed into the result before it goes. An
// empty `bars` yields a table with no rows.
Drawn drawPrice(const std::vector<Bar>& bars, std::optional<int> kn) {
  RecordingCanvas canvas(kWidth, kHeight);
  Drawn drawn;
  drawn.result = drawPricePanel(canvas, testing::windowTableOf(bars), kn);
  drawn.commands = testing::parseCommands(canvas.commands());
  return drawn;
}

// Tells the fit segments from the other lines by colour alone: 255,0,255 is Fit5 and 255,255,0 is
// Fit4.
bool isTrendLine(const Command& c) {
  return c.kind == "line" && (c.colour == "255,0,255" || c.colour == "255,255,0");
}

TEST(PricePanel, ScansTheFitsWithHighsAndLowsButNotOpenOrClose) {
  // Open 30 and Close 1 lie outside; Fit4 17 raises the top, Fit5 8.5 lowers the bottom, and
  // the negative Fit4 of row 1 is no minimum.
  const Drawn drawn = drawPrice({{30, 14, 10, 1, 8.5, 17, 1}, {12, 13, 11, 12, 9, -3, 1}}, 1);
  // The top is the largest of 14, 13 and 17 plus 0.0001, the bottom the smallest of 10, 11, 8.5
  // and 9 less 0.0001. Had open and close counted, they would be 30.0001 and 0.9999.
  EXPECT_DOUBLE_EQ(drawn.result.scale.topValue, 17.0001);
  EXPECT_DOUBLE_EQ(drawn.result.scale.bottomValue, 8.4999);
  EXPECT_EQ(drawn.result.scale.plotHeight, kPlotHeight);
  EXPECT_EQ(drawn.result.labelLeft, 1500);
  EXPECT_EQ(drawn.result.labelWidth, std::optional<double>(800));
}

TEST(PricePanel, TrendSegmentsStartOnlyFromRowsWhoseFit5IsInRange) {
  // Row 0 has no fits (before the first fit): no segment from it. Row 2's segment ends at the
  // empty row 3 and runs down to y(0); row 3 starts none.
  const Drawn drawn = drawPrice({{10, 14, 10, 12, {}, {}, 1},
                                 {10, 14, 10, 12, 11, 11.5, 1},
                                 {10, 14, 10, 12, 12, 12.5, 1},
                                 {10, 14, 10, 12, {}, {}, 1},
                                 {10, 14, 10, 12, 13, 13.5, 1}},
                                4);  // P = 250
  // Lows of 10 and highs of 14, each padded by 0.0001, give the range 4.0002; the fits lie inside
  // it and change nothing.
  const double bottom = 9.9999, perUnit = kPlotHeight / 4.0002;
  auto y = [&](double v) { return perUnit * (v - bottom); };

  const auto trend = testing::select(drawn.commands, isTrendLine);
  struct Expected {
    const char* colour;
    double x1, y1, x2, y2;
  };
  // A segment from row i runs from P * (i + 1) to P * (i + 2), so row 1 spans 500 to 750. Row 4
  // has fits in range but no following row to connect to, so only rows 1 and 2 contribute, Fit5
  // before Fit4.
  const Expected expected[] = {
      {"255,0,255", 500, y(11), 750, y(12)},
      {"255,255,0", 500, y(11.5), 750, y(12.5)},
      {"255,0,255", 750, y(12), 1000, y(0)},
      {"255,255,0", 750, y(12.5), 1000, y(0)},
  };
  ASSERT_EQ(trend.size(), std::size(expected));
  for (std::size_t i = 0; i < trend.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(trend[i].colour, expected[i].colour);
    EXPECT_EQ(trend[i].width, 2);
    EXPECT_EQ(trend[i].style, "solid");
    EXPECT_DOUBLE_EQ(trend[i].x1(), expected[i].x1);
    EXPECT_NEAR(trend[i].y1(), expected[i].y1, 1e-9);
    EXPECT_DOUBLE_EQ(trend[i].x2(), expected[i].x2);
    EXPECT_NEAR(trend[i].y2(), expected[i].y2, 1e-9);
  }
}

TEST(PricePanel, OnlyTheStartRowsFit5IsComparedWithTheBottomValue) {
  // A low of 0.00005 puts BottomValue just below zero.
  const double bottom = 0.00005 - 0.0001;
  // The bottom is -0.00005, so the middle case shows that a Fit5 equal to it still counts as in
  // range. Row 1 has fits of -2 throughout, which shows that the end point's value does not
  // suppress a segment.
  const std::pair<double, bool> cases[] = {{-1, false}, {bottom, true}, {0.5, true}};
  for (const auto& [fit5, drawn] : cases) {
    SCOPED_TRACE(fit5);
    const Drawn result =
        drawPrice({{0.5, 1, 0.00005, 0.6, fit5, 0.5, 1}, {0.5, 1, 0.4, 0.6, -2, -2, 1}}, 1);
    ASSERT_DOUBLE_EQ(result.result.scale.bottomValue, bottom);
    EXPECT_EQ(testing::select(result.commands, isTrendLine).size(), drawn ? 2u : 0u);
  }
}

TEST(PricePanel, DrawsEachRowsSegmentsAfterItsCandleAndBeforeTheNext) {
  const Drawn drawn = drawPrice({{10, 14, 10, 12, 11, 11.5, 1}, {10, 14, 10, 12, 12, 12.5, 1}}, 1);
  std::vector<std::string> sequence;
  for (const Command& c : drawn.commands) {
    if (c.kind == "box") sequence.emplace_back("box");
    if (isTrendLine(c)) sequence.push_back(c.colour);
  }
  // The last row has no successor and so ends the sequence with its box alone.
  EXPECT_EQ(sequence, (std::vector<std::string>{"box", "255,0,255", "255,255,0", "box"}));
}

TEST(PricePanel, HoverZonesAreHalfAPitchWithGapsAndTheNewestOnTheLeftOfItsCell) {
  // R = 3, P = 300: zones [300, 450), [600, 750), [900, 1050), [1050, 1200).
  const Drawn drawn = drawPrice(std::vector<Bar>(4, Bar{10, 12, 9, 11, 10, 10, 1}), 3);
  const CandleGeometry& zones = drawn.result.candleGeometry;
  ASSERT_EQ(zones.size(), 4u);
  for (const CandleZone& zone : zones) {
    ASSERT_TRUE(zone.zoneLeft.has_value());
    ASSERT_TRUE(zone.zoneRight.has_value());
  }
  // Zone i belongs to window row i.
  auto rowUnder = [&](double x) -> std::optional<std::size_t> {
    // The left edge belongs to a zone and the right one does not, so x = 1050 finds row 3 and not
    // row 2.
    for (std::size_t row = 0; row < zones.size(); ++row)
      if (*zones[row].zoneLeft <= x && x < *zones[row].zoneRight) return row;
    return std::nullopt;
  };
  const std::pair<double, std::optional<std::size_t>> cases[] = {
      {0, {}},     {299.9, {}}, {300, 0},    {449.9, 0}, {450, {}},
      {599.9, {}}, {600, 1},    {749.9, 1},  {750, {}},  {900, 2},
      {1049.9, 2}, {1050, 3},   {1199.9, 3}, {1200, {}}, {1400, {}},
  };
  for (const auto& [x, row] : cases) EXPECT_EQ(rowUnder(x), row) << "x = " << x;
}

// The geometry is one row with both edges unset, not an empty list, so callers must test the edges
// before reading them.
TEST(PricePanel, WithoutATableLeavesOneEmptyGeometryRow) {
  const Drawn drawn = drawPrice({}, std::nullopt);
  const CandleGeometry& zones = drawn.result.candleGeometry;
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_FALSE(zones[0].zoneLeft.has_value());
  EXPECT_FALSE(zones[0].zoneRight.has_value());
  EXPECT_EQ(drawn.result.labelWidth, std::optional<double>(800));
}

}  // namespace
}  // namespace charts
