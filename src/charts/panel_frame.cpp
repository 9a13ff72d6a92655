/*
 * Draws the parts chart panels are built from (frame, labelled grid, candles and line segments)
 * and works out the scales they use. For a price panel, scanPriceRange gives the scale,
 * drawPricePanelFrame sets the coordinates and returns the plot area, and BarLayout and
 * ValueMapping turn rows and values into positions for drawCandle and drawRowSegment. The frame
 * has to come before the bars, as it clears the canvas and sets the coordinates they are drawn in.
 */
#include "charts/panel_frame.h"

#include <cmath>
#include <initializer_list>

#include "base/number_format.h"
#include "quotes/quote_file.h"

namespace charts {

namespace {

bool finite(Point point) { return std::isfinite(point.x) && std::isfinite(point.y); }

constexpr double kMaximumStart = 0;
constexpr double kMinimumStart = 9999999;
// Widens the scale at both ends, so that a table whose highs and lows are all equal still has a
// range of about 0.0002 instead of 0.
constexpr double kScaleMargin = 0.0001;
// A raw minimum above this gives whole-number labels.
constexpr double kWholeLabelsAbove = 100;

// Bottom and top of the panel below and above the plot.
constexpr double kPriceBottomMargin = 240;
constexpr double kPriceTopMargin = 50;

constexpr int kFrameWidth = 1;
constexpr int kSideBorderWidth = 2;

// NaN fails every comparison, so neither this nor scanMinimum ever takes it as an extreme.
void scanMaximum(double value, double& maximum) {
  if (value > maximum) maximum = value;
}

// Only positive values count as a minimum.
void scanMinimum(double value, double& minimum) {
  if (value > 0 && value < minimum) minimum = value;
}

}  // namespace

void drawLine(Canvas& canvas, Point from, Point to, Rgb colour, int widthPixels, LineStyle style) {
  if (finite(from) && finite(to)) canvas.line(from, to, colour, widthPixels, style);
}

void drawBox(Canvas& canvas, Point corner, Point oppositeCorner, Rgb colour) {
  if (finite(corner) && finite(oppositeCorner)) canvas.box(corner, oppositeCorner, colour);
}

std::string formatGridLabel(double value, int decimals) {
  std::string text = base::formatFixed(value, decimals);
  // The calls to back() and front() below need at least one character.
  if (text.empty()) return text;
  // Zeros are cut only when there is a decimal point, so "100" keeps its own, while "12.30"
  // becomes "12.3" and "5.00" becomes "5." and then "5".
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  if (text.front() != '-') text.insert(text.begin(), ' ');
  return text;
}

void drawFrame(Canvas& canvas, const PlotArea& plot, Rgb colour) {
  drawLine(canvas, {0, plot.height}, {plot.width, plot.height}, colour, kFrameWidth);
  drawLine(canvas, {0, 0}, {0, plot.height}, colour, kSideBorderWidth);
  drawLine(canvas, {plot.width, 0}, {plot.width, plot.height}, colour, kSideBorderWidth);
}

void drawGrid(Canvas& canvas, const PlotArea& plot, const GridStyle& style, double bottomValue,
              double range) {
  const double steps = static_cast<double>(style.steps);
  std::vector<double> values;
  // Both ends are included, so 10 steps give 11 levels. With bottom 10 and range 5, level 4 has
  // the value 12.
  for (int k = 0; k <= style.steps; ++k)
    values.push_back(bottomValue + range * static_cast<double>(k) / steps);
  std::vector<std::string> labels;
  if (style.labels != nullptr) {
    labels = style.labels(values);
  } else {
    for (const double value : values) labels.push_back(formatGridLabel(value, style.decimals));
  }
  // A label function may return a different number of texts; filling up with empty ones keeps
  // labels[k] in range, and empty labels are skipped below.
  labels.resize(values.size());

  for (int k = 0; k <= style.steps; ++k) {
    const double y = static_cast<double>(k) * plot.height / steps;
    const LineStyle lineStyle = k == 0 ? LineStyle::Solid : LineStyle::Dotted;
    drawLine(canvas, {0, y}, {plot.width, y}, kGridColour, 1, lineStyle);
    drawLine(canvas, {0, y}, {-kTickLength, y}, style.tickColour, 1, lineStyle);
    const std::string& label = labels[static_cast<std::size_t>(k)];
    // Text does not pass through drawLine's finite test, so y is checked here.
    if (label.empty() || !std::isfinite(y)) continue;
    canvas.text({-kSideMargin, y + kLabelRise}, label, kLabelPoints, false, kLabelColour);
    canvas.text({plot.width, y + kLabelRise}, label, kLabelPoints, false, kLabelColour);
  }
}

PriceScale scanPriceRange(const base::NumberTable& table, std::size_t extraColumn1,
                          std::size_t extraColumn2) {
  double maximum = kMaximumStart;
  double minimum = kMinimumStart;
  for (std::size_t row = 0; row < table.rows(); ++row) {
    scanMaximum(cellOr0(table, quotes::kHigh, row), maximum);
    scanMinimum(cellOr0(table, quotes::kLow, row), minimum);
    // Extra columns may reach beyond the bars' High and Low. A column the table lacks reads as 0,
    // which changes neither extreme.
    for (const std::size_t column : {extraColumn1, extraColumn2}) {
      const double value = cellOr0(table, column, row);
      scanMaximum(value, maximum);
      scanMinimum(value, minimum);
    }
  }
  PriceScale scale;
  scale.decimals = minimum > kWholeLabelsAbove ? 0 : 2;
  scale.topValue = maximum + kScaleMargin;
  scale.bottomValue = minimum - kScaleMargin;
  scale.range = scale.topValue - scale.bottomValue;
  return scale;
}

PlotArea drawPricePanelFrame(Canvas& canvas, const PriceScale& scale) {
  const double width = canvas.extentWidth();
  const double height = std::fabs(canvas.extentHeight());
  canvas.clear(kPanelBackground);
  if (std::isfinite(width) && std::isfinite(height)) {
    // Puts y = 0 on the plot's bottom edge with y growing upwards. A panel 3495 high runs from
    // 3255 at the top to -240 at the bottom, and its plot is 3205 high.
    canvas.setCoordinates(-kSideMargin, height - kPriceBottomMargin, width - kSideMargin,
                          -kPriceBottomMargin);
  }
  const PlotArea plot{width - 2 * kSideMargin, height - kPriceBottomMargin - kPriceTopMargin};
  drawFrame(canvas, plot, kGridColour);
  GridStyle grid;
  grid.decimals = scale.decimals;
  drawGrid(canvas, plot, grid, scale.bottomValue, scale.range);
  return plot;
}

ValueMapping ValueMapping::over(double plotHeight, double bottomValue, double range) {
  // A plot 3000 high over a range of 20 gives 150 units per value unit. With a factor of 0, finite
  // values all land on y = 0.
  const double perUnit = range != 0 ? plotHeight / range : 0;
  return {std::isfinite(perUnit) ? perUnit : 0, bottomValue};
}

// The kn + 1 rows take one pitch each, and the extra one leaves half a pitch before the first body
// and at least that after the last. `body` reads `pitch`, so `pitch` must stay declared first.
BarLayout::BarLayout(double plotWidth, int kn)
    : pitch(plotWidth / (static_cast<double>(kn) + 2)), body(pitch - kBodyGap) {}

BarRange barRangeOf(const base::NumberTable& table, std::optional<int> kn) {
  BarRange range;
  if (table.rows() > 0) {
    range.lastRow = table.rows() - 1;
    // Without a kn, the last row's index makes the whole table fit: 5 rows give kn 4.
    range.kn = kn ? *kn : static_cast<int>(*range.lastRow);
  } else {
    range.kn = kn.value_or(0);
  }
  return range;
}

double cellOr0(const base::NumberTable& table, std::size_t column, std::size_t row) {
  // Callers may ask beyond the table, as drawRowSegment can with row + 1, so the bounds are tested
  // before the cell is read.
  if (column >= table.columns() || row >= table.rows()) return 0;
  return base::valueOr0(table(column, row));
}

void drawCandle(Canvas& canvas, const base::NumberTable& table, std::size_t row,
                const BarLayout& bars, const ValueMapping& values) {
  const double yOpen = values.y(cellOr0(table, quotes::kOpen, row));
  const double yHigh = values.y(cellOr0(table, quotes::kHigh, row));
  const double yLow = values.y(cellOr0(table, quotes::kLow, row));
  const double yClose = values.y(cellOr0(table, quotes::kClose, row));
  const double left = bars.bodyLeft(row);
  // DrawingFrame::xOfBar relies on this same position to set drawings on the wick.
  const double wick = left + bars.body / 2;
  // Heights are compared, not prices, so a flat mapping with factor 0 shows every candle as up.
  const bool up = yClose >= yOpen;
  const Rgb colour = up ? kUpColour : kDownColour;
  const double bodyTop = up ? yClose : yOpen;
  const double bodyBottom = up ? yOpen : yClose;
  drawBox(canvas, {left, yOpen}, {left + bars.body, yClose}, colour);
  drawLine(canvas, {wick, bodyTop}, {wick, yHigh}, colour, 1);
  drawLine(canvas, {wick, bodyBottom}, {wick, yLow}, colour, 1);
}

void drawRowSegment(Canvas& canvas, const base::NumberTable& table, std::size_t column,
                    std::size_t row, const BarLayout& bars, const ValueMapping& values, Rgb colour,
                    int widthPixels) {
  // Segments start at a full pitch, 15 units right of the wick: with pitch 100, row 0 starts at
  // 100 and its wick is at 85.
  const double x = bars.segmentStart(row);
  // Row + 1 should exist, because past the table it reads as 0 and the segment then ends at the
  // height of value 0.
  drawLine(canvas, {x, values.y(cellOr0(table, column, row))},
           {x + bars.pitch, values.y(cellOr0(table, column, row + 1))}, colour, widthPixels);
}

}  // namespace charts
