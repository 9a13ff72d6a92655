// The price and dispersion panels share the panel mapping, frame, grid, labels and candles:
// each test here runs on both.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "charts/dispersion_panel.h"
#include "charts/price_panel.h"
#include "charts/recording_canvas.h"
#include "charts/render_test_support.h"

namespace charts {
namespace {

using testing::Bar;
using testing::Command;

// Gives both renderers one call signature, plus the name that marks them in test output. A TEST_P
// below runs once per entry of kPanels, so what it expects must hold for both panels.
struct PanelUnderTest {
  const char* name;
  std::function<PanelDraw(Canvas&, const base::NumberTable&, std::optional<int>)> draw;
};

const PanelUnderTest kPanels[] = {
    {"Price",
     [](Canvas& c, const base::NumberTable& t, std::optional<int> kn) -> PanelDraw {
       // The declared return type converts the price renderer's PriceDraw to the PanelDraw that
       // the shared signature returns.
       return drawPricePanel(c, t, kn);
     }},
    {"Dispersion", [](Canvas& c, const base::NumberTable& t,
                      std::optional<int> kn) { return drawDispersionPanel(c, t, kn); }},
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter;
// without it the struct would appear as raw bytes.
void PrintTo(const PanelUnderTest& panel, std::ostream* out) { *out << panel.name; }

class PriceLikePanel : public ::testing::TestWithParam<PanelUnderTest> {
 protected:
  // Renders the bars on a fresh recording canvas and returns the commands parsed. The renderer's
  // result stays in `drawn` and the raw text in `lines`; a second call in the same test overwrites
  // both, so copy them first if they are to be compared.
  std::vector<Command> draw(double width, double height, const std::vector<Bar>& bars,
                            std::optional<int> kn) {
    RecordingCanvas canvas(width, height);
    drawn = GetParam().draw(canvas, testing::windowTableOf(bars), kn);
    lines = canvas.commands();
    return testing::parseCommands(lines);
  }
  PanelDraw drawn;
  std::vector<std::string> lines;
};

// Plot 1500 x 1000.
constexpr double kWidth = 3100, kHeight = 1290;
// The margins take 1600 of the width and 290 of the height: 3100 - 1600 = 1500 and 1290 - 290 =
// 1000.
constexpr double kPlotHeight = 1000;

// Recomputes the value-to-height mapping independently of the renderer: `bottom` lands on y = 0
// and `bottom + range` on y = 1000.
struct Scale {
  double bottom, range;
  double y(double v) const { return kPlotHeight / range * (v - bottom); }
};
Scale scaleOf(double low, double high) { return {low - 0.0001, high - low + 0.0002}; }

void expectAllFinite(const std::vector<Command>& commands) {
  for (const Command& command : commands) EXPECT_TRUE(command.wellFormed) << command.kind;
}

// The coordinates span the full canvas: -800 to 12655 is 13455 wide and -240 to 3015 is 3255 high.
// The plot inside starts at 0,0 and is 13455 - 1600 = 11855 by 3255 - 290 = 2965. The values come
// from the lowest low, 9.5, and the highest high, 14, each padded by 0.0001.
TEST_P(PriceLikePanel, ClearsMapsThePanelAndDrawsTheFrameFirst) {
  draw(13455, 3255, {{10, 12, 9.5, 11, {}, {}, 1}, {11, 14, 10.5, 13, {}, {}, 1}}, 1);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "clear 40,40,40");
  EXPECT_EQ(lines[1], "coordinates -800 3015 12655 -240");
  EXPECT_EQ(lines[2], "line 0 2965 11855 2965 128,42,42 1 solid");
  EXPECT_EQ(lines[3], "line 0 0 0 2965 128,42,42 2 solid");
  EXPECT_EQ(lines[4], "line 11855 0 11855 2965 128,42,42 2 solid");

  EXPECT_DOUBLE_EQ(drawn.scale.topValue, 14.0001);
  EXPECT_DOUBLE_EQ(drawn.scale.bottomValue, 9.4999);
  EXPECT_EQ(drawn.scale.plotHeight, 2965);
  EXPECT_EQ(drawn.labelLeft, 11855);
}

TEST_P(PriceLikePanel, DrawsElevenGridLevelsEachWithTickAndTwoLabels) {
  const auto commands = draw(13455, 3255, {{10, 12, 9.5, 11, {}, {}, 1}}, 0);
  ASSERT_GE(commands.size(), 5u + 44u);
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const double y = k * 2965.0 / 10;
    const std::string style = k == 0 ? "solid" : "dotted";
    // Five commands (clear, coordinates, three frame lines) come first, then four per level in the
    // order grid line, tick, left label, right label. Level 3 therefore starts at index 5 + 12 =
    // 17.
    const Command& gridLine = commands[5 + 4 * static_cast<std::size_t>(k)];
    const Command& tick = commands[6 + 4 * static_cast<std::size_t>(k)];
    const Command& left = commands[7 + 4 * static_cast<std::size_t>(k)];
    const Command& right = commands[8 + 4 * static_cast<std::size_t>(k)];
    EXPECT_EQ(gridLine.numbers, (std::vector<double>{0, y, 11855, y}));
    EXPECT_EQ(tick.numbers, (std::vector<double>{0, y, -50, y}));
    for (const Command* line : {&gridLine, &tick}) {
      EXPECT_EQ(line->kind, "line");
      EXPECT_EQ(line->colour, "128,42,42");
      EXPECT_EQ(line->width, 1);
      EXPECT_EQ(line->style, style);
    }
    EXPECT_EQ(left.kind, "text");
    EXPECT_EQ(left.numbers, (std::vector<double>{-800, y + 80, 10}));
    EXPECT_EQ(right.numbers, (std::vector<double>{11855, y + 80, 10}));
    EXPECT_EQ(left.text, right.text);
    for (const Command* label : {&left, &right}) {
      EXPECT_EQ(label->colour, "176,176,176");
      EXPECT_FALSE(label->bold);
    }
  }
  // Level 0 and 10 show the bottom and top values.
  EXPECT_EQ(commands[7].text, " 9.5");
  // Index 7 is the left label of level 0, and ten levels of four commands later comes that of
  // level 10.
  EXPECT_EQ(commands[7 + 40].text, " 12");
}

struct LabelCase {
  const char* name;
  double low, high;
  std::vector<std::pair<int, std::string>> levels;  // level k and its label
};

TEST_P(PriceLikePanel, LabelsTakeTheirDecimalsFromTheRawMinimum) {
  // The decimals depend on the unpadded minimum, since the padded bottom of the first case,
  // 99.9999, is below 100 as well. In the second case level 5 is about 100.51 and rounds to 101.
  // In the last one the minimum stays at its start value 9999999, so whole numbers are used and
  // the top, 0.5001, shows as 1.
  const LabelCase cases[] = {
      // A raw minimum of 100 keeps two decimals; above 100 the labels are whole numbers.
      {"minimum 100", 100, 101, {{0, " 100"}, {1, " 100.1"}, {5, " 100.5"}, {10, " 101"}}},
      {"minimum 100.01", 100.01, 101.01, {{0, " 100"}, {1, " 100"}, {5, " 101"}, {10, " 101"}}},
      {"12.3 without its trailing zero", 12.3, 13.3, {{0, " 12.3"}, {5, " 12.8"}, {10, " 13.3"}}},
      // A zero low is no minimum, and the high is no candidate for it.
      {"no minimum above 0", 0, 0.5, {{0, " 9999999"}, {10, " 1"}}},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto commands = draw(kWidth, kHeight, {{c.low, c.high, c.low, c.high, {}, {}, 1}}, 0);
    const auto labels = testing::leftLabels(commands, -800);
    ASSERT_EQ(labels.size(), 11u);
    for (const auto& [k, text] : c.levels)
      EXPECT_EQ(labels[static_cast<std::size_t>(k)], text) << k;
  }
}

// The range is only the padding, 0.0002, so 50 lies 0.0001 above the bottom and maps to 1000 /
// 0.0002 * 0.0001 = 500. That factor of five million also magnifies rounding errors, which is why
// the tolerance here is 1e-6 and not 1e-9.
TEST_P(PriceLikePanel, FlatSeriesGivesOneLabelAndCandlesAtMidHeight) {
  const auto commands = draw(kWidth, kHeight, {testing::flatBar(50), testing::flatBar(50)}, 1);
  EXPECT_NEAR(drawn.scale.topValue - drawn.scale.bottomValue, 0.0002, 1e-12);
  EXPECT_EQ(testing::textsOf(commands), std::vector<std::string>(22, " 50"));
  const auto boxes = testing::ofKind(commands, "box");
  ASSERT_EQ(boxes.size(), 2u);
  for (const Command& box : boxes) {
    EXPECT_NEAR(box.y1(), kPlotHeight / 2, 1e-6);
    EXPECT_NEAR(box.y2(), kPlotHeight / 2, 1e-6);
  }
}

TEST_P(PriceLikePanel, CandlesAreUpWhenTheCloseIsNotBelowTheOpen) {
  struct CandleCase {
    Bar bar;
    const char* colour;
    double wickTopFrom, wickBottomFrom;  // the body's upper and lower edges
  };
  // The body edges are the larger and smaller of open and close: the second bar falls from 18 to
  // 16, so its upper wick starts at the open, whereas in the first it starts at the close, 14.
  const CandleCase cases[] = {
      {{12, 15, 10, 14, {}, {}, 1}, "255,0,0", 14, 12},
      {{18, 20, 13, 16, {}, {}, 1}, "0,255,0", 18, 16},
      {{15, 17, 14, 15, {}, {}, 1}, "255,0,0", 15, 15},  // open = close: up, zero height
      {{11, 12, 10.5, 11.5, {}, {}, 1}, "255,0,0", 11.5, 11},
  };
  std::vector<Bar> bars;
  for (const CandleCase& c : cases) bars.push_back(c.bar);
  // The pitch P is the plot width over KN + 2, here 1500 / 5 = 300, and the body width B is P -
  // 30.
  const auto commands = draw(kWidth, kHeight, bars, 3);  // P = 300, B = 270
  const Scale scale = scaleOf(10, 20);

  std::size_t row = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].kind != "box") continue;
    SCOPED_TRACE(row);
    ASSERT_LT(row, std::size(cases));
    ASSERT_LT(i + 2, commands.size());
    const CandleCase& c = cases[row];
    // A body starts half a pitch into its cell, at P / 2 + P * row, and the wick stands at its
    // middle, B / 2 = 135 further on.
    const double xb = 150 + 300.0 * static_cast<double>(row);
    const double xm = xb + 135;
    const Command& box = commands[i];
    const Command& upper = commands[i + 1];
    const Command& lower = commands[i + 2];
    EXPECT_EQ(box.colour, c.colour);
    EXPECT_DOUBLE_EQ(box.x1(), xb);
    EXPECT_DOUBLE_EQ(box.x2(), xb + 270);
    // The box runs from open to close in that order, so y1 is above y2 for a falling bar.
    EXPECT_NEAR(box.y1(), scale.y(*c.bar.open), 1e-9);
    EXPECT_NEAR(box.y2(), scale.y(*c.bar.close), 1e-9);
    for (const Command* wick : {&upper, &lower}) {
      EXPECT_EQ(wick->kind, "line");
      EXPECT_EQ(wick->colour, c.colour);
      EXPECT_EQ(wick->width, 1);
      EXPECT_EQ(wick->style, "solid");
      EXPECT_DOUBLE_EQ(wick->x1(), xm);
      EXPECT_DOUBLE_EQ(wick->x2(), xm);
    }
    EXPECT_NEAR(upper.y1(), scale.y(c.wickTopFrom), 1e-9);
    EXPECT_NEAR(upper.y2(), scale.y(*c.bar.high), 1e-9);
    EXPECT_NEAR(lower.y1(), scale.y(c.wickBottomFrom), 1e-9);
    EXPECT_NEAR(lower.y2(), scale.y(*c.bar.low), 1e-9);
    ++row;
  }
  // Without this count the loop would also pass if too few candles, or none, were drawn.
  EXPECT_EQ(row, std::size(cases));
}

TEST_P(PriceLikePanel, RowsBeforeTheFirstBarAreDrawnAtZeroBelowThePlot) {
  const auto commands = draw(
      kWidth, kHeight, {Bar{}, Bar{}, {12, 15, 10, 14, {}, {}, 1}, {14, 20, 13, 19, {}, {}, 1}}, 3);
  // The empty rows do not pull the minimum down to zero: the scale still comes from 10 and 20,
  // which puts y(0) near -1000.
  const Scale scale = scaleOf(10, 20);
  const auto boxes = testing::ofKind(commands, "box");
  ASSERT_EQ(boxes.size(), 4u);
  for (std::size_t row : {0u, 1u}) {
    EXPECT_EQ(boxes[row].colour, "255,0,0");
    EXPECT_NEAR(boxes[row].y1(), scale.y(0), 1e-9);
    EXPECT_NEAR(boxes[row].y2(), scale.y(0), 1e-9);
  }
  EXPECT_LT(scale.y(0), -240);  // under the panel's bottom edge
  expectAllFinite(commands);
}

TEST_P(PriceLikePanel, NarrowPitchGivesANegativeBodyExtendingLeftOfItsStart) {
  // KN = 987 over a plot 9890 wide: P = 10, B = -20.
  std::vector<Bar> bars(988, Bar{10, 12, 9, 11, {}, {}, 1});
  // 9890 / (987 + 2) gives P = 10, and B = 10 - 30 = -20. Row 0 starts at P / 2 = 5, ends at 5 -
  // 20 = -15 and has its wick halfway, at -5; row 987 is the same shifted by 9870.
  const auto commands = draw(9890 + 1600, kHeight, bars, 987);
  std::vector<Command> boxes;
  std::vector<double> wickX;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].kind != "box") continue;
    boxes.push_back(commands[i]);
    wickX.push_back(commands[i + 1].x1());
  }
  ASSERT_EQ(boxes.size(), 988u);
  EXPECT_DOUBLE_EQ(boxes[0].x1(), 5);
  EXPECT_DOUBLE_EQ(boxes[0].x2(), -15);
  EXPECT_DOUBLE_EQ(wickX[0], -5);
  EXPECT_DOUBLE_EQ(boxes[987].x1(), 9875);
  EXPECT_DOUBLE_EQ(boxes[987].x2(), 9855);
  EXPECT_DOUBLE_EQ(wickX[987], 9865);
}

TEST_P(PriceLikePanel, WithoutKnThePitchFollowsTheTable) {
  const std::vector<Bar> bars{{10, 12, 9, 11, {}, {}, 1}, {11, 13, 10, 12, {}, {}, 1}};
  draw(kWidth, kHeight, bars, std::nullopt);
  // A copy, because the next draw replaces `lines`. Two rows without KN must give the same output
  // as KN = 1, one less than the row count.
  const auto withoutKn = lines;
  draw(kWidth, kHeight, bars, 1);
  EXPECT_EQ(withoutKn, lines);
}

TEST_P(PriceLikePanel, WithoutATableDrawsFrameAndGridFrom9999999DownToZero) {
  const auto commands = draw(kWidth, kHeight, {}, std::nullopt);
  EXPECT_EQ(commands.size(), 2u + 3u + 11u * 4u);
  EXPECT_TRUE(testing::ofKind(commands, "box").empty());
  const auto labels = testing::leftLabels(commands, -800);
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels.front(), " 9999999");
  EXPECT_EQ(labels.back(), " 0");
  // With no rows the maximum stays at 0 and the minimum at 9999999, so the scale is upside down.
  // Its range is negative but not zero, and the coordinates remain finite.
  EXPECT_DOUBLE_EQ(drawn.scale.topValue, 0.0001);
  EXPECT_DOUBLE_EQ(drawn.scale.bottomValue, 9999999 - 0.0001);
  EXPECT_EQ(drawn.scale.plotHeight, kPlotHeight);
  expectAllFinite(commands);
}

// The generator's argument is GoogleTest's parameter info, whose `param` member is the
// PanelUnderTest. The name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Panels, PriceLikePanel, ::testing::ValuesIn(kPanels),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace charts
