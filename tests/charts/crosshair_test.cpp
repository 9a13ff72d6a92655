/*
 * Checks the conversions behind the crosshair: a height in a panel to a value, an x to the bar
 * whose zone holds it, a row back to the middle of its zone, and a value to its readout text.
 * Scales and geometries are built by hand in the shape the panels leave them, so no drawing is
 * needed. Missing input, such as a panel never drawn or a row without bounds, has to come back as
 * an empty result.
 */
#include "charts/crosshair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace charts {
namespace {

struct HeightCase {
  const char* name;
  PanelScaleRow scale;
  double y;
  std::optional<double> expected;
};

// The value is bottom + (top - bottom) * y / plotHeight. At y = 1200 of 3000 the price is 9.9999 +
// 2.5002 * 0.4. Heights in the margins are extrapolated, not cut off, while a zero or non-finite
// plot height gives no value.
TEST(ValueAtHeight, InvertsThePanelMapping) {
  const PanelScaleRow volume{1000000, 0, 4235};
  const PanelScaleRow price{12.5001, 9.9999, 3000};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<HeightCase> cases = {
      {"volume at half height", volume, 4235.0 / 2, 500000},
      {"volume at a quarter", volume, 4235.0 / 4, 250000},
      {"volume at the bottom border", volume, 0, 0},
      {"volume at the top border", volume, 4235, 1000000},
      {"volume in the bottom margin", volume, -240, -240.0 / 4235 * 1000000},
      {"price above the plot", price, 3300, 9.9999 + 2.5002 * 1.1},
      {"price at the bottom border", price, 0, 9.9999},
      {"price at 40 percent", price, 1200, 9.9999 + 2.5002 * 0.4},
      {"never drawn", PanelScaleRow{}, 100, std::nullopt},
      {"zero plot height", PanelScaleRow{100, 50, 0}, 100, std::nullopt},
      {"plot height not a number", PanelScaleRow{100, 50, nan}, 100, std::nullopt},
      {"infinite plot height", PanelScaleRow{100, 50, inf}, 100, std::nullopt},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> value = valueAtHeight(c.scale, c.y);
    ASSERT_EQ(value.has_value(), c.expected.has_value());
    if (c.expected) {
      // The tolerance grows with the expected value, because 1e-9 absolute would be too strict for
      // volumes near a million; below 1 it stays at 1e-9.
      EXPECT_NEAR(*value, *c.expected, 1e-9 * std::max(1.0, std::fabs(*c.expected)));
    }
  }
}

// One unit below the border reads about -236, so the sign must survive rather than be clamped to
// zero.
TEST(ValueAtHeight, ReadsNegativeBelowTheVolumePlot) {
  const std::optional<double> value = valueAtHeight(PanelScaleRow{1000000, 0, 4235}, -1);
  ASSERT_TRUE(value);
  EXPECT_LT(*value, 0);
}

// A geometry of pitch 100 and last row 3, as the price panel leaves it: the zones are the right
// half of each bar's cell, the newest bar's zone the left half of its cell.
CandleGeometry geometryOfPitch100() {
  CandleGeometry geometry;
  // Row r is centred on 100 * (r + 1). Row 3 has the cell [350, 450), and its zone [350, 400)
  // begins exactly where row 2's zone ends.
  for (const double left : {100, 200, 300, 350}) geometry.push_back({left, left + 50});
  return geometry;
}

// Zones include their left end and exclude their right one, so x = 350 belongs to row 3 alone.
// Between the zones of rows 0, 1 and 2 lie gaps where no bar is found; the nearest bar is not used
// instead.
TEST(BarUnderX, FindsTheZoneHoldingX) {
  const CandleGeometry geometry = geometryOfPitch100();
  const struct {
    double x;
    std::optional<int> row;
  } cases[] = {
      {99.9, std::nullopt},
      {100, 0},
      {149.99, 0},
      {150, std::nullopt},
      {175, std::nullopt},
      {199.99, std::nullopt},
      {200, 1},
      {249, 1},
      {250, std::nullopt},
      {299, std::nullopt},
      {300, 2},
      {349.99, 2},
      {350, 3},
      {399.99, 3},
      {400, std::nullopt},
      {1e9, std::nullopt},
      {-100, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(barUnderX(geometry, c.x), c.row);
  }
}

TEST(BarUnderX, NothingMatchesWithoutZones) {
  // The draw without any table leaves a single zone with no bounds.
  EXPECT_EQ(barUnderX(CandleGeometry(1), 0), std::nullopt);
  EXPECT_EQ(barUnderX(CandleGeometry(), 0), std::nullopt);
  // Comparisons with NaN are false, so it must fall through every zone.
  EXPECT_EQ(barUnderX(geometryOfPitch100(), std::numeric_limits<double>::quiet_NaN()),
            std::nullopt);
}

// One missing bound disables just its own row: 210 and 310 would otherwise hit rows 1 and 2, while
// rows 0 and 3 still answer.
TEST(BarUnderX, RowWithAnEmptyEndHasNoZone) {
  CandleGeometry geometry = geometryOfPitch100();
  geometry[1].zoneRight.reset();
  geometry[2].zoneLeft.reset();
  EXPECT_EQ(barUnderX(geometry, 210), std::nullopt);
  EXPECT_EQ(barUnderX(geometry, 310), std::nullopt);
  EXPECT_EQ(barUnderX(geometry, 110), 0);
  EXPECT_EQ(barUnderX(geometry, 360), 3);
}

// Row 0 gives (100 + 150) / 2 = 125. Rows -1 and 4 lie outside the geometry and must give nothing
// instead of being read.
TEST(ZoneMiddle, IsTheMiddleOfARowsZone) {
  CandleGeometry geometry = geometryOfPitch100();
  geometry[2].zoneLeft.reset();
  const struct {
    int row;
    std::optional<double> middle;
  } cases[] = {{0, 125}, {3, 375}, {2, std::nullopt}, {-1, std::nullopt}, {4, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(zoneMiddle(geometry, c.row), c.middle) << c.row;
  EXPECT_EQ(zoneMiddle(CandleGeometry(1), 0), std::nullopt) << "the draw without a table";
}

// A tie goes to the even second decimal: 2.345 becomes 2.34 but 2.355 becomes 2.36. Trailing zeros
// and a bare point are dropped, a result that rounds to zero loses its minus, and large values
// keep their digits without an exponent.
TEST(ReadoutText, TwoDecimalsHalfToEvenInShortestForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.30, "12.3"},
      {12.3, "12.3"},
      {500000.00, "500000"},
      {250000, "250000"},
      {0, "0"},
      {-0.004, "0"},
      {-0.0, "0"},
      {2.345, "2.34"},
      {2.355, "2.36"},
      {0.125, "0.12"},
      {0.135, "0.14"},
      {-12.345, "-12.34"},
      {-0.5, "-0.5"},
      {9.999, "10"},
      {10.104, "10.1"},
      {-56.67375, "-56.67"},
      {1234567.891, "1234567.89"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(readoutText(c.value), c.text);
  }
}

TEST(ReadoutText, NonFiniteIsEmpty) {
  EXPECT_EQ(readoutText(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(readoutText(std::numeric_limits<double>::infinity()), "");
}

}  // namespace
}  // namespace charts
