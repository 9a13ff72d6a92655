/*
 * Draws a volume panel on a canvas that records its commands as text, then checks the raw lines
 * and their parsed form against expected positions, colours and labels. Rows are turned into a
 * window table and drawn through drawVolume, which hands back in one Drawn what the tests look at.
 * Whole strings are compared where order and format matter, parsed numbers with a tolerance where
 * rounding does. The drawings share no state, since each gets a canvas of its own. Most expected
 * figures follow from fixed margins: the plot is 1600 narrower and 100 lower than the panel.
 */
#include "charts/volume_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/number_format.h"
#include "charts/price_panel.h"
#include "charts/recording_canvas.h"
#include "charts/render_test_support.h"

namespace charts {
namespace {

using testing::Bar;
using testing::Command;

// One drawing seen three ways: the function's result, the recorded lines, and the same lines
// parsed. The grid test indexes the parsed commands by position, so they must keep the order of
// the lines.
struct Drawn {
  PanelDraw result;
  std::vector<std::string> lines;
  std::vector<Command> commands;
};

// The canvas lives only for this call, so its lines are stored in the Drawn, and they are read
// after drawVolumePanel has filled them. The value kn is the index of the last row, so n bars go
// with n - 1; std::nullopt goes with an empty table.
Drawn drawVolume(double width, double height, const analysis::WindowTable& table,
                 std::optional<int> kn) {
  RecordingCanvas canvas(width, height);
  Drawn drawn;
  drawn.result = drawVolumePanel(canvas, table, kn);
  drawn.lines = canvas.commands();
  drawn.commands = testing::parseCommands(drawn.lines);
  return drawn;
}

// The round plot size lets a height be read as thousandths of the largest volume: with 7 as the
// largest, a volume of 3 reaches 3 / 7 * 1000 = 428.57.
Drawn drawVolume(const std::vector<Bar>& bars, std::optional<int> kn) {
  return drawVolume(3100, 1100, testing::windowTableOf(bars), kn);  // plot 1500 x 1000
}

// The default open and close make a rising bar, which is drawn red; a test that wants green passes
// an open above the close. The volume may be an empty cell, which gives a bar of zero height.
Bar volumeBar(base::Cell volume, base::Cell open = 10, base::Cell close = 11) {
  return {open, 12, 9, close, {}, {}, volume};
}

TEST(VolumePanel, MapsThePanelWithItsOwnMarginsAndRedFrame) {
  // The worked example: extent 13455 x 4335, KN = 144.
  const Drawn drawn =
      drawVolume(13455, 4335, testing::windowTableOf(std::vector<Bar>(145, volumeBar(1000))), 144);
  // Fatal, because the lines below index the vector without a bounds check.
  ASSERT_GE(drawn.lines.size(), 6u);
  EXPECT_EQ(drawn.lines[0], "clear 40,40,40");
  EXPECT_EQ(drawn.lines[1], "clear 40,40,40");
  // The x range runs from -800 to 13455 - 800 = 12655. The y range runs from 4335 - 50 = 4285 at
  // the top to -50 at the bottom, so y grows upwards and the plot's bottom border is y = 0.
  EXPECT_EQ(drawn.lines[2], "coordinates -800 4285 12655 -50");
  EXPECT_EQ(drawn.lines[3], "line 0 4235 11855 4235 255,0,0 1 solid");
  EXPECT_EQ(drawn.lines[4], "line 0 0 0 4235 255,0,0 2 solid");
  EXPECT_EQ(drawn.lines[5], "line 11855 0 11855 4235 255,0,0 2 solid");

  EXPECT_EQ(drawn.result.scale.topValue, 1000);
  EXPECT_EQ(drawn.result.scale.bottomValue, 0);
  EXPECT_EQ(drawn.result.scale.plotHeight, 4235);
  EXPECT_EQ(drawn.result.labelLeft, 11855);
  EXPECT_FALSE(drawn.result.labelWidth.has_value());

  const auto boxes = testing::ofKind(drawn.commands, "box");
  ASSERT_EQ(boxes.size(), 145u);
  // The pitch is the plot width over KN + 2, 11855 / 146 = 81.199, and bar i starts at (i + 0.5) *
  // pitch. The last bar starts at 144.5 * 81.199 = 11733.2 and is the pitch less a gap of 30 wide,
  // 51.2, so it ends at 11784.4.
  EXPECT_NEAR(boxes.back().x1(), 11733.2, 0.05);
  EXPECT_NEAR(boxes.back().x2(), 11784.4, 0.05);
  EXPECT_NEAR(boxes[1].x1() - boxes[0].x1(), 81.199, 0.0005);  // the pitch
}

TEST(VolumePanel, DrawsFourGridLevelsWithTicksInTheTextColour) {
  const Drawn drawn =
      drawVolume(13455, 4335, testing::windowTableOf(std::vector<Bar>(145, volumeBar(1000))), 144);
  const double levels[] = {0, 1411.67, 2823.33, 4235};
  // Six commands come before the grid: two clears, the coordinates and three frame lines. Each
  // level then adds a grid line, a tick and two labels, so level k starts at 6 + 4 * k.
  ASSERT_GE(drawn.commands.size(), 6u + 16u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const std::string style = k == 0 ? "solid" : "dotted";
    const Command& gridLine = drawn.commands[6 + 4 * k];
    const Command& tick = drawn.commands[7 + 4 * k];
    const Command& left = drawn.commands[8 + 4 * k];
    const Command& right = drawn.commands[9 + 4 * k];
    // The levels are thirds of 4235 written to two decimals, hence the tolerance. The checks below
    // take y from this grid line instead, so the tick and both labels must match it exactly.
    EXPECT_NEAR(gridLine.y1(), levels[k], 0.005);
    EXPECT_EQ(gridLine.numbers, (std::vector<double>{0, gridLine.y1(), 11855, gridLine.y1()}));
    EXPECT_EQ(gridLine.colour, "128,42,42");
    EXPECT_EQ(gridLine.style, style);
    EXPECT_EQ(tick.numbers, (std::vector<double>{0, gridLine.y1(), -50, gridLine.y1()}));
    EXPECT_EQ(tick.colour, "176,176,176");
    EXPECT_EQ(tick.style, style);
    EXPECT_EQ(tick.width, 1);
    EXPECT_EQ(left.kind, "text");
    EXPECT_EQ(left.numbers, (std::vector<double>{-800, gridLine.y1() + 80, 10}));
    EXPECT_EQ(right.numbers, (std::vector<double>{11855, gridLine.y1() + 80, 10}));
    EXPECT_EQ(left.text, right.text);
    EXPECT_EQ(left.colour, "176,176,176");
  }
}

// The whole drawing of a small panel. The left-hand labels stand at the panel's left edge
// (x = -800), as on the price and dispersion panels, so that a wide label keeps its leading
// blank and first digit; every other command is what the panel has always drawn.
TEST(VolumePanel, LeftLabelsStandAtThePanelsLeftEdgeAndNothingElseMoves) {
  // The volumes are 1/2, 1, none and 3/4 of 536870912, which is 2 to the power 29, and the plot is
  // 1024 high. The bars therefore end on the whole numbers 512, 1024, 0 and 768, which can be
  // compared as text.
  const Drawn drawn =
      drawVolume(3100, 1124,
                 testing::windowTableOf({volumeBar(268435456, 10, 11), volumeBar(536870912, 11, 10),
                                         volumeBar({}, 10, 10), volumeBar(402653184, 12, 10)}),
                 3);
  // The drawing as it was with the left labels at x = -900, and with the labels in 亿.
  std::vector<std::string> expected = {
      "clear 40,40,40",
      "clear 40,40,40",
      "coordinates -800 1074 2300 -50",
      "line 0 1024 1500 1024 255,0,0 1 solid",
      "line 0 0 0 1024 255,0,0 2 solid",
      "line 1500 0 1500 1024 255,0,0 2 solid",
      "line 0 0 1500 0 128,42,42 1 solid",
      "line 0 0 -50 0 176,176,176 1 solid",
      "text -900 80 \" 0\" 10 normal 176,176,176",
      "text 1500 80 \" 0\" 10 normal 176,176,176",
      "line 0 341.3333333333333 1500 341.3333333333333 128,42,42 1 dotted",
      "line 0 341.3333333333333 -50 341.3333333333333 176,176,176 1 dotted",
      "text -900 421.3333333333333 \" 1.79亿\" 10 normal 176,176,176",
      "text 1500 421.3333333333333 \" 1.79亿\" 10 normal 176,176,176",
      "line 0 682.6666666666666 1500 682.6666666666666 128,42,42 1 dotted",
      "line 0 682.6666666666666 -50 682.6666666666666 176,176,176 1 dotted",
      "text -900 762.6666666666666 \" 3.58亿\" 10 normal 176,176,176",
      "text 1500 762.6666666666666 \" 3.58亿\" 10 normal 176,176,176",
      "line 0 1024 1500 1024 128,42,42 1 dotted",
      "line 0 1024 -50 1024 176,176,176 1 dotted",
      "text -900 1104 \" 5.37亿\" 10 normal 176,176,176",
      "text 1500 1104 \" 5.37亿\" 10 normal 176,176,176",
      "box 150 0 420 512 255,0,0",
      "box 450 0 720 1024 0,255,0",
      "box 750 0 1020 0 255,0,0",
      "box 1050 0 1320 768 0,255,0",
  };
  // Only a line that begins with the left label's prefix is changed: offset 5 is just past "text "
  // and 4 is the length of "-900". The labels at x = 1500 stay as listed.
  for (std::string& line : expected)
    if (line.rfind("text -900 ", 0) == 0) line.replace(5, 4, "-800");
  EXPECT_EQ(drawn.lines, expected);
}

// The labels stand for 0, 1/3, 2/3 and all of the largest volume, with ties going to the even
// number: for 4.5 on top, 1.5 becomes 2 but 4.5 becomes 4. Empty cells do not disturb the largest
// value.
TEST(VolumePanel, LabelsAreWholeVolumesRoundedToEven) {
  struct Case {
    std::vector<base::Cell> volumes;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{40, 100, {}}, {" 0", " 33", " 67", " 100"}},
      {{4.5, 1}, {" 0", " 2", " 3", " 4"}},
      {{0, {}}, {" 0", " 0", " 0", " 0"}},
      {{999999}, {" 0", " 333333", " 666666", " 999999"}},
  };
  for (const Case& c : cases) {
    std::vector<Bar> bars;
    for (const base::Cell& volume : c.volumes) bars.push_back(volumeBar(volume));
    const Drawn drawn = drawVolume(bars, static_cast<int>(bars.size()) - 1);
    EXPECT_EQ(testing::leftLabels(drawn.commands, -800), c.labels);
    EXPECT_EQ(testing::leftLabels(drawn.commands, 1500), c.labels);
  }
}

// Whole volumes of up to six digits fit between the plot and the panel's edge; above that all
// eight labels are written in 万 or 亿, three significant digits or four whole ones at the top,
// rounded half to even on the exact value. The scale and every other volume keep the number.
TEST(VolumePanel, LargeVolumesAreLabelledInTenThousandsOrHundredMillions) {
  // For 25757220 the thirds are 8585740 and 17171480. Divided by 10000 they are 858.57 and
  // 1717.15, so the labels read 859 and 1717, with 2576 at the top.
  struct Case {
    double largest;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {999999, {" 0", " 333333", " 666666", " 999999"}},
      {999999.4, {" 0", " 333333", " 666666", " 999999"}},
      {999999.5, {" 0", " 33万", " 67万", " 100万"}},  // whole, the top would be 1000000
      {1000000, {" 0", " 33万", " 67万", " 100万"}},
      {9994999, {" 0", " 333万", " 666万", " 999万"}},
      {9995000, {" 0", " 333万", " 666万", " 1000万"}},  // 999.5: a tie, 9 odd, four digits
      {25757220, {" 0", " 859万", " 1717万", " 2576万"}},
      {99994999, {" 0", " 3333万", " 6666万", " 9999万"}},
      {99995000, {" 0", " 0.33亿", " 0.67亿", " 1.00亿"}},  // 9999.5万 would be 10000万
      {99999999, {" 0", " 0.33亿", " 0.67亿", " 1.00亿"}},
      {100000000, {" 0", " 0.33亿", " 0.67亿", " 1.00亿"}},
      {772584589, {" 0", " 2.58亿", " 5.15亿", " 7.73亿"}},
      {999499999, {" 0", " 3.33亿", " 6.66亿", " 9.99亿"}},
      {999500000, {" 0", " 3.3亿", " 6.7亿", " 10.0亿"}},  // 9.995 carries: one decimal fewer
      {1e10, {" 0", " 33亿", " 67亿", " 100亿"}},
      {123456789012, {" 0", " 412亿", " 823亿", " 1235亿"}},
      // Ties on the exact value; the double quotients 2.145 and 2.155 lie above and below.
      {214500000, {" 0", " 0.72亿", " 1.43亿", " 2.14亿"}},  // 0.715 and 2.145 to even
      {215500000, {" 0", " 0.72亿", " 1.44亿", " 2.16亿"}},  // 2.155 to even
      {6375000, {" 0", " 212万", " 425万", " 638万"}},       // 212.5 and 637.5 to even
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "largest volume " << base::formatNumber(c.largest));
    // The largest volume is the second bar, so boxes[1] must fill the plot whatever unit the
    // labels use.
    const Drawn drawn = drawVolume({volumeBar(c.largest / 2), volumeBar(c.largest)}, 1);
    EXPECT_EQ(testing::leftLabels(drawn.commands, -800), c.labels);
    EXPECT_EQ(testing::leftLabels(drawn.commands, 1500), c.labels);
    // The scale must carry the exact volume and not the rounded label: 999999.5 stays 999999.5
    // although its label reads 100万.
    EXPECT_EQ(drawn.result.scale.topValue, c.largest);
    const auto boxes = testing::ofKind(drawn.commands, "box");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(boxes[1].y2(), 1000);
  }
}

TEST(VolumePanel, BarsStandOnTheBottomBorderAndTheLargestReachesTheTop) {
  struct Case {
    Bar bar;
    const char* colour;
    double top;
  };
  const Case cases[] = {
      {volumeBar(3, 10, 11), "255,0,0", 3.0 / 7 * 1000},    // rising
      {volumeBar(7, 11, 10), "0,255,0", 1000},              // falling, the largest volume
      {volumeBar(5.5, 10, 10), "255,0,0", 5.5 / 7 * 1000},  // open = close: rising
      {Bar{}, "255,0,0", 0},                                // an empty row: zero height
  };
  std::vector<Bar> bars;
  for (const Case& c : cases) bars.push_back(c.bar);
  // Four bars mean KN = 3, so the pitch is 1500 / 5 = 300, the first bar starts at 150 and the
  // width is 300 - 30. The empty row still takes its slot and is drawn red.
  const Drawn drawn = drawVolume(bars, 3);  // P = 300, B = 270
  const auto boxes = testing::ofKind(drawn.commands, "box");
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[i].colour, cases[i].colour);
    EXPECT_DOUBLE_EQ(boxes[i].x1(), 150 + 300.0 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(boxes[i].x2(), boxes[i].x1() + 270);
    EXPECT_EQ(boxes[i].y1(), 0);
    EXPECT_NEAR(boxes[i].y2(), cases[i].top, 1e-9);
  }
  EXPECT_DOUBLE_EQ(boxes[1].y2(), 1000);
}

// Both panels are 13455 wide but differ in height, so only the x edges can agree. They are
// compared exactly, at a pitch of 11855 / 31 that is no round number, so both panels must arrive
// at the same result.
TEST(VolumePanel, BarsLineUpWithThePriceCandles) {
  std::vector<Bar> bars;
  bars.reserve(30);
  for (int i = 0; i < 30; ++i) bars.push_back({10, 12, 9, 11, {}, {}, 100.0 + i});
  const analysis::WindowTable table = testing::windowTableOf(bars);
  RecordingCanvas priceCanvas(13455, 3255);
  drawPricePanel(priceCanvas, table, 29);
  const auto candles = testing::ofKind(testing::parseCommands(priceCanvas.commands()), "box");
  const auto volumeBars = testing::ofKind(drawVolume(13455, 4335, table, 29).commands, "box");
  ASSERT_EQ(candles.size(), volumeBars.size());
  for (std::size_t i = 0; i < candles.size(); ++i) {
    EXPECT_EQ(candles[i].x1(), volumeBars[i].x1()) << i;
    EXPECT_EQ(candles[i].x2(), volumeBars[i].x2()) << i;
  }
}

// With 0 as the largest volume, a bar's share would be 0 / 0, so each command is checked to be
// well formed. The colour depends on open and close alone: an empty volume with open 11 and close
// 10 is still green.
TEST(VolumePanel, AllZeroVolumesGiveZeroHeightBarsAndFiniteCommands) {
  const Drawn drawn = drawVolume({volumeBar(0, 10, 11), volumeBar({}, 11, 10)}, 1);
  for (const Command& command : drawn.commands) EXPECT_TRUE(command.wellFormed) << command.kind;
  EXPECT_EQ(drawn.result.scale.topValue, 0);
  EXPECT_EQ(drawn.result.scale.bottomValue, 0);
  const auto boxes = testing::ofKind(drawn.commands, "box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].colour, "255,0,0");
  EXPECT_EQ(boxes[1].colour, "0,255,0");
  for (const Command& box : boxes) EXPECT_EQ(box.y2(), 0);
}

TEST(VolumePanel, WithoutATableDrawsZeroLabelsAndOneRedLine) {
  const Drawn drawn = drawVolume(3100, 1100, analysis::WindowTable{}, std::nullopt);
  // Four grid levels with a label on either side make eight texts, even with no rows.
  EXPECT_EQ(testing::textsOf(drawn.commands), std::vector<std::string>(8, " 0"));
  const auto boxes = testing::ofKind(drawn.commands, "box");
  ASSERT_EQ(boxes.size(), 1u);
  // Pitch 1500 / 2: from a quarter of the plot to three quarters less the gap.
  EXPECT_EQ(drawn.lines.back(), "box 375 0 1095 0 255,0,0");
  // The top of the scale falls back to 0, while the plot height still comes from the panel's size,
  // 1100 - 100.
  EXPECT_EQ(drawn.result.scale.topValue, 0);
  EXPECT_EQ(drawn.result.scale.plotHeight, 1000);
}

}  // namespace
}  // namespace charts
