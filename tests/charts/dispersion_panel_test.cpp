/*
 * Checks what is particular to the dispersion panel: which columns set its value scale, and how
 * the seven band lines are drawn between neighbouring rows. Each test draws a small table on a
 * recording canvas and reads the parsed commands back in drawing order. Expected positions are
 * worked out from the scale formula, so a change to the margins, the padding or the pitch shows up
 * here too.
 */
#include "charts/dispersion_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "charts/recording_canvas.h"
#include "charts/render_test_support.h"

namespace charts {
namespace {

using testing::Command;
using testing::DispersionRow;

// Plot 1500 x 1000.
constexpr double kWidth = 3100, kHeight = 1290;
constexpr double kPlotHeight = 1000;

struct Drawn {
  PanelDraw result;
  std::vector<Command> commands;
};

// Parses the commands while the canvas still exists, so the returned Drawn stands on its own.
Drawn drawDispersion(const std::vector<DispersionRow>& rows, std::optional<int> kn) {
  RecordingCanvas canvas(kWidth, kHeight);
  Drawn drawn;
  drawn.result = drawDispersionPanel(canvas, testing::dispersionTableOf(rows), kn);
  drawn.commands = testing::parseCommands(canvas.commands());
  return drawn;
}

// The top comes from the 20 in the fourth statistic of row 0 and the bottom from the 5 in its
// sixth; both are then widened by 0.0001.
TEST(DispersionPanel, ScalesByHighsLowsAndTheTwoDeviationBandsOnly) {
  // AvgHigh 40, AvgLow 1, AvgClose 35, BandUp3 50 and BandDown3 0.5 leave the scale alone.
  const Drawn drawn = drawDispersion({{12, 14, 10, 13, {40, 1, 35, 20, 50, 5, 0.5}},
                                      {12, 15, 11, 13, {40, 1, 35, 18, 50, 7, 0.5}}},
                                     1);
  EXPECT_DOUBLE_EQ(drawn.result.scale.topValue, 20.0001);
  EXPECT_DOUBLE_EQ(drawn.result.scale.bottomValue, 4.9999);
  EXPECT_EQ(drawn.result.scale.plotHeight, kPlotHeight);
  EXPECT_EQ(drawn.result.labelLeft, 1500);
  EXPECT_FALSE(drawn.result.labelWidth.has_value());
}

TEST(DispersionPanel, DrawsTheSevenBandSegmentsInOrderAfterEachCandle) {
  const std::vector<base::Cell> first{14, 10, 12, 16, 18, 8, 6};
  const std::vector<base::Cell> second{15, 11, 13, 17, 19, 9, 7};
  const Drawn drawn =
      drawDispersion({{12, 14, 10, 13, first}, {12, 15, 11, 13, second}}, 1);  // P = 500
  // The outer bands do not widen the scale, so they run outside the plot: y(18) is about 1111 on a
  // plot 1000 high, and the segment is still expected unclipped.
  const double bottom = 7.9999, perUnit = kPlotHeight / (17 - 8 + 0.0002);
  auto y = [&](double v) { return perUnit * (v - bottom); };

  struct Band {
    const char* colour;
    int width;
  };
  const Band bands[] = {{"255,255,0", 3}, {"0,0,255", 3},   {"255,255,255", 1}, {"255,255,0", 1},
                        {"255,0,0", 1},   {"255,255,0", 1}, {"255,0,0", 1}};
  // Clear, coordinates and three frame lines make 5 commands; eleven grid levels of 4 commands
  // make the other 44. A candle is a box and two wicks.
  const std::size_t firstBox = 5 + 44;
  ASSERT_EQ(drawn.commands.size(), firstBox + 3 + 7 + 3);  // candle, bands, newest candle
  EXPECT_EQ(drawn.commands[firstBox].kind, "box");
  for (std::size_t band = 0; band < 7; ++band) {
    SCOPED_TRACE(band);
    const Command& segment = drawn.commands[firstBox + 3 + band];
    EXPECT_EQ(segment.kind, "line");
    EXPECT_EQ(segment.colour, bands[band].colour);
    EXPECT_EQ(segment.width, bands[band].width);
    EXPECT_EQ(segment.style, "solid");
    // Row r lies at (r + 1) * P, so the segment joins row 0 at 500 to row 1 at 1000.
    EXPECT_DOUBLE_EQ(segment.x1(), 500);
    EXPECT_DOUBLE_EQ(segment.x2(), 1000);
    EXPECT_NEAR(segment.y1(), y(*first[band]), 1e-9);
    EXPECT_NEAR(segment.y2(), y(*second[band]), 1e-9);
  }
  EXPECT_EQ(drawn.commands[firstBox + 10].kind, "box");  // the newest row starts no segment
}

// Empty statistics are drawn as 0 but leave the scale alone: the bottom stays at 9.9999, which
// puts y(0) near -2000, far below the plot. Skipping such rows would change the number of
// segments.
TEST(DispersionPanel, BandLinesRiseFromZeroForRowsWithoutStatistics) {
  const Drawn drawn = drawDispersion(
      {{12, 14, 10, 13, {}}, {12, 14, 10, 13, {}}, {12, 15, 11, 13, {13, 11, 12, 14, 15, 10, 9}}},
      2);  // P = 375
  const double bottom = 9.9999, perUnit = kPlotHeight / (15 - 10 + 0.0002);
  // Segments are the lines one pitch long.
  const auto segments = testing::select(
      drawn.commands, [](const Command& c) { return c.kind == "line" && c.x2() - c.x1() == 375; });
  // Grid lines are 1500 long, ticks run to the left and wicks have no width, so the length of 375
  // picks out the bands alone: two row pairs of seven.
  ASSERT_EQ(segments.size(), 14u);  // every pair of rows is joined, with or without values
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(segments[i].y1(), -perUnit * bottom, 1e-9) << i;  // row 0 to row 1: y(0)
    EXPECT_NEAR(segments[i].y2(), -perUnit * bottom, 1e-9) << i;
    EXPECT_NEAR(segments[7 + i].y1(), -perUnit * bottom, 1e-9) << i;  // rising into row 2
    EXPECT_GT(segments[7 + i].y2(), segments[7 + i].y1()) << i;
  }
}

}  // namespace
}  // namespace charts
