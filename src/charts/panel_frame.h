#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/table.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"

namespace charts {

constexpr Rgb kPanelBackground{40, 40, 40};
constexpr Rgb kGridColour{128, 42, 42};
constexpr Rgb kUpColour{255, 0, 0};
constexpr Rgb kDownColour{0, 255, 0};

// Margins of the panels, in drawing units.
constexpr double kSideMargin = 800;
constexpr double kTickLength = 50;
constexpr double kLabelRise = 80;
constexpr double kBodyGap = 30;

// Lines and boxes whose coordinates are not all finite are left out, so no canvas ever
// receives NaN or an infinity.
void drawLine(Canvas& canvas, Point from, Point to, Rgb colour, int widthPixels,
              LineStyle style = LineStyle::Solid);
void drawBox(Canvas& canvas, Point corner, Point oppositeCorner, Rgb colour);

// A grid label: `value` rounded to `decimals` places (ties to even) in its shortest form, with
// one leading blank when it is not negative: " 12.3", " 100", "-1.5". Empty when not finite.
std::string formatGridLabel(double value, int decimals);

// The plot rectangle 0..width x 0..height, in drawing units.
struct PlotArea {
  double width = 0;
  double height = 0;
};

// The top border at width 1, then the left and right borders at width 2. The bottom border is
// grid level 0.
void drawFrame(Canvas& canvas, const PlotArea& plot, Rgb colour);

// The label texts of all grid levels from their values, bottom first.
using GridLabels = std::vector<std::string> (*)(const std::vector<double>& levelValues);

struct GridStyle {
  int steps = 10;                // levels k = 0 ... steps
  Rgb tickColour = kGridColour;  // the grid lines are always kGridColour
  int decimals = 2;
  GridLabels labels = nullptr;  // when set, writes the labels in place of formatGridLabel
};

// Level k at y = k * height / steps, solid for k = 0 and dotted above: the line across the
// plot, the tick to its left, then the label of the value bottomValue + range * k / steps at the
// panel's left edge (x = -kSideMargin) and at the right border.
void drawGrid(Canvas& canvas, const PlotArea& plot, const GridStyle& style, double bottomValue,
              double range);

// The value scale shared by the price and dispersion panels.
struct PriceScale {
  double topValue = 0;
  double bottomValue = 0;
  double range = 0;
  int decimals = 2;
};

// Scans every row in order: High for the largest value (from 0), Low for the smallest positive
// one (from 9999999), then both tests on each extra column; empty cells count 0.
PriceScale scanPriceRange(const base::NumberTable& table, std::size_t extraColumn1,
                          std::size_t extraColumn2);

// Reads the extent, clears, maps the panel (plot 800 in from both sides, 240 above the bottom
// edge, 50 below the top edge) and draws frame, grid and labels. Returns the plot area.
PlotArea drawPricePanelFrame(Canvas& canvas, const PriceScale& scale);

// Horizontal placement of bars: pitch P = plotWidth / (kn + 2), body width B = P - 30.
struct BarLayout {
  double pitch = 0;
  double body = 0;

  BarLayout(double plotWidth, int kn);
  double bodyLeft(std::size_t row) const { return pitch / 2 + pitch * static_cast<double>(row); }
  double segmentStart(std::size_t row) const { return pitch * static_cast<double>(row + 1); }
};

// Value to height: y(v) = perUnit * (v - bottomValue).
struct ValueMapping {
  double perUnit = 0;
  double bottomValue = 0;
  double y(double value) const { return perUnit * (value - bottomValue); }

  // plotHeight / range units per value unit; 0 when range is 0 (nothing to scale).
  static ValueMapping over(double plotHeight, double bottomValue, double range);
};

// The rows of a panel's bar pass and the kn that sets its pitch: with a table, its last row and
// `kn` (the last row when `kn` is empty); without rows, none and `kn` or 0.
struct BarRange {
  std::optional<std::size_t> lastRow;
  int kn = 0;
};
BarRange barRangeOf(const base::NumberTable& table, std::optional<int> kn);

// A cell as a number, empty (or missing) counting 0.
double cellOr0(const base::NumberTable& table, std::size_t column, std::size_t row);

// The candle of `row` from its Open, High, Low and Close: up (red) when y(Close) >= y(Open),
// else down (green); the body, then the upper and the lower wick from the body's edges.
void drawCandle(Canvas& canvas, const base::NumberTable& table, std::size_t row,
                const BarLayout& bars, const ValueMapping& values);

// The segment of `column` from row to row + 1, at x = P * (row + 1) and P * (row + 2).
void drawRowSegment(Canvas& canvas, const base::NumberTable& table, std::size_t column,
                    std::size_t row, const BarLayout& bars, const ValueMapping& values, Rgb colour,
                    int widthPixels);

}  // namespace charts
