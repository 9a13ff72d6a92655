/*
 * Checks the keyboard control of the crosshair, the steps between window lengths and the
 * conversion of a value to a height. A view has rows 0 (oldest) to kn (newest), and its shift is 0
 * at the newest bar and negative in the past. stepCrosshair changes nothing itself: it returns the
 * new row and a view step, and the caller applies both, as the held-key test does. The returned
 * row already counts in the view after the step.
 */
#include "charts/crosshair_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "charts/crosshair.h"

namespace charts {
namespace {

using Key = CrosshairKey;

struct StepCase {
  const char* name;
  Key key;
  std::optional<int> row;
  int kn;
  int viewShift;
  int shiftSteps;  // -1 back, 1 forward, 0 none
  std::optional<int> expectedRow;
};

TEST(StepCrosshair, WalksTheViewAndStepsItAtTheEdges) {
  const std::optional<int> none;
  // A view step is 30 bars. Going back from row 0 of kn 144, the next bar is N - 145 and the new
  // view starts at N - 174, hence row 29. Going forward from shift -10, only 10 bars are left: bar
  // N - 9 is row 89 - 9 = 80 of the view at shift 0.
  const std::vector<StepCase> cases = {
      {"first ← starts at the newest bar", Key::PreviousBar, none, 144, 0, 0, 144},
      {"first → starts at the newest bar", Key::NextBar, none, 144, -60, 0, 144},
      {"← inside the view", Key::PreviousBar, 100, 144, 0, 0, 99},
      {"→ inside the view", Key::NextBar, 100, 144, 0, 0, 101},
      {"← at row 0 moves back and goes on", Key::PreviousBar, 0, 144, 0, -1, 29},
      {"← at row 0 far in the past", Key::PreviousBar, 0, 89, -900, -1, 29},
      {"→ at the newest row of a moved view", Key::NextBar, 144, 144, -30, 1, 115},
      {"→ at the newest row of a view 60 bars back", Key::NextBar, 89, 89, -60, 1, 60},
      {"→ never moves the view past the newest bar", Key::NextBar, 89, 89, -10, 1, 80},
      {"→ at the series' newest bar stays", Key::NextBar, 144, 144, 0, 0, 144},
      {"Home", Key::OldestBar, 77, 233, -30, 0, 0},
      {"End", Key::NewestBar, none, 233, -30, 0, 233},
      {"Page Up keeps the row", Key::ViewBack, 40, 144, 0, -1, 40},
      {"Page Up without a crosshair", Key::ViewBack, none, 144, 0, -1, none},
      {"Page Down keeps the row", Key::ViewForward, 40, 144, -30, 1, 40},
      {"Page Down at the newest bar does nothing", Key::ViewForward, 40, 144, 0, 0, 40},
      {"a row beyond the view counts as its newest row", Key::NextBar, 500, 144, 0, 0, 144},
      {"a row beyond the view, ←", Key::PreviousBar, 500, 89, 0, 0, 88},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CrosshairStep step = stepCrosshair(c.key, c.row, c.kn, c.viewShift);
    EXPECT_EQ(step.shiftSteps, c.shiftSteps);
    EXPECT_EQ(step.row, c.expectedRow);
  }
}

// Bar of window row r: N + viewShift - kn + r. A held key must visit every bar once, in order,
// across any number of view steps, and stop at the newest bar.
TEST(StepCrosshair, AHeldKeyVisitsEveryBarOnceAcrossViewSteps) {
  const int kn = 89;
  const int newestBar = 1000;
  int viewShift = 0;
  std::optional<int> row;
  const auto barOf = [&](int r) { return newestBar + viewShift - kn + r; };
  const auto press = [&](Key key) {
    const CrosshairStep step = stepCrosshair(key, row, kn, viewShift);
    // The caller's half of the step. The limit at 0 must match the one stepCrosshair assumes when
    // it works out the row, or the crosshair would skip bars near the newest.
    viewShift = std::min(0, viewShift + step.shiftSteps * 30);
    row = step.row;
  };

  // Without a crosshair the first press just places it on the newest bar.
  press(Key::PreviousBar);
  ASSERT_EQ(barOf(*row), newestBar);
  for (int expected = newestBar - 1; expected >= newestBar - 400; --expected) {
    press(Key::PreviousBar);
    ASSERT_EQ(barOf(*row), expected) << "view shift " << viewShift;
  }
  // The first 89 presses stay in the view; the other 311 need 11 steps of 30, a shift of -330.
  EXPECT_LT(viewShift, -300);
  for (int expected = newestBar - 399; expected <= newestBar; ++expected) {
    press(Key::NextBar);
    ASSERT_EQ(barOf(*row), expected) << "view shift " << viewShift;
  }
  EXPECT_EQ(viewShift, 0);
  press(Key::NextBar);
  EXPECT_EQ(barOf(*row), newestBar);
  EXPECT_EQ(*row, kn);
}

TEST(NextWindowLength, StepsThroughTheMenuAndStopsAtItsEnds) {
  struct Case {
    int kn, direction;
    std::optional<int> expected;
  };
  const std::optional<int> none;
  // Both ends of the menu give no value, and so do a length that is not on it (100) and direction
  // 0.
  const Case cases[] = {{144, -1, 89},  {144, 1, 233},  {89, -1, none}, {89, 1, 144},
                        {987, 1, none}, {987, -1, 610}, {100, 1, none}, {144, 0, none}};
  for (const Case& c : cases)
    EXPECT_EQ(nextWindowLength(c.kn, c.direction), c.expected) << c.kn << " " << c.direction;
}

TEST(HeightOfValue, IsTheReadoutsInverse) {
  // Highest value, lowest value and height: 3120 / 16.25 is 192 units of height for 1 of price, so
  // 12.0 lies at 480. The value 30.0 is above the range and must still convert, to 3936.
  const PanelScaleRow price{25.75, 9.5, 3120};
  for (const double value : {9.5, 12.0, 17.33, 25.75, 30.0}) {
    const std::optional<double> y = heightOfValue(price, value);
    ASSERT_TRUE(y.has_value()) << value;
    EXPECT_DOUBLE_EQ(*valueAtHeight(price, *y), value);
  }
  EXPECT_DOUBLE_EQ(*heightOfValue(price, 9.5), 0);
  EXPECT_DOUBLE_EQ(*heightOfValue(price, 25.75), 3120);
  EXPECT_FALSE(heightOfValue({0, 0, 0}, 5).has_value()) << "never drawn";
  EXPECT_FALSE(heightOfValue({10, 10, 3000}, 10).has_value()) << "no value range";
  EXPECT_FALSE(heightOfValue(price, std::numeric_limits<double>::infinity()).has_value());
}

}  // namespace
}  // namespace charts
