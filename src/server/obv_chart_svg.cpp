/*
 * Draws a run of price bars and their on-balance volume as one SVG string. obvChartSvg() first
 * finds the range of each panel, turns it into a ValueScale with scaleFor(), and then appends the
 * elements in painting order: background, price panel, volume panel, dates. Both panels place bar
 * i at the same x, so a volume point stands under its candle. Cells go through pageValue() before
 * any arithmetic, so an empty one is drawn as 0.
 */
#include "server/obv_chart_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

#include "base/date.h"
#include "base/markup_escape.h"
#include "base/number_format.h"

namespace server {
namespace {

// The chart's own coordinates (the SVG viewBox); the browser scales it to the page width.
constexpr double kWidth = 1000;
constexpr double kHeight = 640;
constexpr double kPlotLeft = 8;
constexpr double kPlotRight = 900;
constexpr double kLabelX = 906;
constexpr double kPriceTop = 16;
constexpr double kPriceBottom = 376;
constexpr double kObvTop = 408;
constexpr double kObvBottom = 592;
constexpr double kDateBaseline = 616;

constexpr const char* kUpColour = "rgb(255,0,0)";
constexpr const char* kDownColour = "rgb(0,255,0)";
constexpr const char* kGridColour = "rgb(128,42,42)";
constexpr const char* kLabelColour = "rgb(176,176,176)";
constexpr const char* kObvColour = "rgb(255,255,0)";

// Appends the pieces in order.
void append(std::string& out, std::initializer_list<std::string_view> pieces) {
  // Pieces may view temporaries such as the result of coordinate(); those live until the caller's
  // full expression ends, so they are copied here and must not be kept.
  for (const std::string_view piece : pieces) out += piece;
}

// A coordinate with one decimal, independent of the locale.
std::string coordinate(double value) {
  // to_chars writes no terminating NUL, so the string ends at result.ptr.
  char buffer[32];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  return std::string(buffer, result.ptr);
}

// Maps values of [low, high] onto the heights [bottom, top] of a panel.
struct ValueScale {
  double low, high, top, bottom;

  // SVG's y grows downwards, so `high` lands on the smaller number. With low 0, high 10, top 16
  // and bottom 376, the value 2.5 gives 376 - 0.25 * 360 = 286. `high` must differ from `low`,
  // which scaleFor() sees to.
  double y(double value) const { return bottom - (value - low) / (high - low) * (bottom - top); }
};

// A range around the values with a little room above and below; never empty.
ValueScale scaleFor(double low, double high, double top, double bottom) {
  // A flat range would make y() divide by zero, so it is widened by 1% of the value, at least 1.
  // For low = high = 10 that gives 9 to 11, and with the 4% margin 8.92 to 11.08. The threshold
  // grows with the value, so rounding noise on large numbers also counts as flat.
  if (!(high - low > 1e-9 * std::max(1.0, std::fabs(high)))) {
    const double room = std::max(std::fabs(high) * 0.01, 1.0);
    low -= room;
    high += room;
  }
  const double margin = (high - low) * 0.04;
  return {low - margin, high + margin, top, bottom};
}

void appendText(std::string& out, double x, double y, std::string_view anchor,
                std::string_view colour, std::string_view text) {
  append(out, {"<text x=\"", coordinate(x), "\" y=\"", coordinate(y), "\" text-anchor=\"", anchor,
               "\" fill=\"", colour, "\">", base::escapeMarkup(text, base::Apostrophe::Escaped),
               "</text>\n"});
}

void appendGridLine(std::string& out, double y, bool dashed) {
  append(out, {"<line x1=\"", coordinate(kPlotLeft), "\" y1=\"", coordinate(y), "\" x2=\"",
               coordinate(kPlotRight), "\" y2=\"", coordinate(y), "\" stroke=\"", kGridColour, "\"",
               dashed ? " stroke-dasharray=\"4 4\"" : "", "/>\n"});
}

void appendFrame(std::string& out, double top, double bottom) {
  append(out, {"<rect x=\"", coordinate(kPlotLeft), "\" y=\"", coordinate(top), "\" width=\"",
               coordinate(kPlotRight - kPlotLeft), "\" height=\"", coordinate(bottom - top),
               "\" fill=\"none\" stroke=\"", kGridColour, "\"/>\n"});
}

// Candles of the shown bars: one path per colour for the wicks and one for the bodies.
void appendCandles(std::string& out, const quotes::PriceSeries& series, std::size_t first,
                   std::size_t count, const ValueScale& scale) {
  // With 250 bars a step is 892 / 250 = 3.568 wide, and the first candle is centred at 8 + 1.784,
  // written as 9.8. The 0.6 floor on the body takes effect above 892 bars, where a step is
  // narrower than 1.
  const double step = (kPlotRight - kPlotLeft) / static_cast<double>(count);
  const double bodyWidth = std::max(step * 0.6, 0.6);
  std::string upWicks, downWicks, upBodies, downBodies;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = first + i;
    const double open = pageValue(series(quotes::kOpen, row));
    const double close = pageValue(series(quotes::kClose, row));
    const double high = pageValue(series(quotes::kHigh, row));
    const double low = pageValue(series(quotes::kLow, row));
    // A bar that closes where it opened counts as up.
    const bool up = close >= open;
    const double x = kPlotLeft + (static_cast<double>(i) + 0.5) * step;
    std::string& wicks = up ? upWicks : downWicks;
    // max and min keep the wick running from top to bottom even if a row has its high and low
    // exchanged.
    append(wicks, {"M", coordinate(x), " ", coordinate(scale.y(std::max(high, low))), "V",
                   coordinate(scale.y(std::min(high, low)))});
    const double bodyTop = scale.y(std::max(open, close));
    // The body hangs from the higher of open and close. When both are equal its height would be 0
    // and a filled path would show nothing, hence the minimum of 0.6.
    const double bodyHeight = std::max(scale.y(std::min(open, close)) - bodyTop, 0.6);
    std::string& bodies = up ? upBodies : downBodies;
    append(bodies,
           {"M", coordinate(x - bodyWidth / 2), " ", coordinate(bodyTop), "h",
            coordinate(bodyWidth), "v", coordinate(bodyHeight), "h", coordinate(-bodyWidth), "z"});
  }
  // Wicks are open lines and need a stroke; bodies are closed shapes and need a fill. A colour
  // without bars adds no element.
  const auto appendPath = [&out](const std::string& d, std::string_view colour, bool filled) {
    if (d.empty()) return;
    append(out, {"<path d=\"", d, "\" ", filled ? "fill=\"" : "fill=\"none\" stroke=\"", colour,
                 "\"/>\n"});
  };
  // Wicks go first so that the bodies cover the part of the wick behind them.
  appendPath(upWicks, kUpColour, false);
  appendPath(downWicks, kDownColour, false);
  appendPath(upBodies, kUpColour, true);
  appendPath(downBodies, kDownColour, true);
}

}  // namespace

double pageValue(const base::Cell& cell) {
  const double value = base::valueOr0(cell);
  return std::isfinite(value) ? value : 0.0;
}

// The cell is tested before it is dereferenced; an empty one has no number to look at.
std::string pageDate(const base::Cell& cell) {
  return cell && std::isfinite(*cell) ? base::formatDate(*cell) : std::string();
}

std::string obvChartSvg(const quotes::PriceSeries& series, std::size_t first, std::size_t count,
                        const std::vector<double>& obv) {
  // Reads row `first` at once, so `count` must not be 0. All four columns are scanned because a
  // row's open or close may lie outside its own low and high, and the candle must still fit the
  // panel.
  double low = pageValue(series(quotes::kLow, first));
  double high = low;
  for (std::size_t row = first; row < first + count; ++row) {
    for (const std::size_t column : {quotes::kOpen, quotes::kHigh, quotes::kLow, quotes::kClose}) {
      const double value = pageValue(series(column, row));
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  const ValueScale priceScale = scaleFor(low, high, kPriceTop, kPriceBottom);
  // These are iterators into `obv`, dereferenced below, so the vector must hold a value.
  const auto [obvLow, obvHigh] = std::minmax_element(obv.begin(), obv.end());
  // Zero is forced into the range so that the zero line falls inside the panel even when the
  // volume stays on one side of it.
  const ValueScale obvScale =
      scaleFor(std::min(*obvLow, 0.0), std::max(*obvHigh, 0.0), kObvTop, kObvBottom);

  std::string out;
  append(out,
         {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ", coordinate(kWidth), " ",
          coordinate(kHeight),
          "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\" aria-label=\"能量K线\">\n"});
  out += "<rect width=\"100%\" height=\"100%\" fill=\"rgb(0,0,0)\"/>\n";

  // Price panel: four grid lines with their values, then the candles.
  appendFrame(out, kPriceTop, kPriceBottom);
  for (int level = 0; level <= 4; ++level) {
    // Prices from 10 to 20 give a scale of 9.6 to 20.4 and the levels 9.6, 12.3, 15.0, 17.7 and
    // 20.4. Levels 0 and 4 lie on the frame, so they get a label but no line.
    const double value = priceScale.low + (priceScale.high - priceScale.low) * level / 4.0;
    const double y = priceScale.y(value);
    if (level > 0 && level < 4) appendGridLine(out, y, true);
    // A text's y is its baseline; 4 units lower puts the middle of the 12-unit digits about on the
    // line.
    appendText(out, kLabelX, y + 4, "start", kLabelColour, base::formatFixed(value, 2));
  }
  appendCandles(out, series, first, count, priceScale);
  appendText(out, kPlotLeft + 4, kPriceTop + 14, "start", kLabelColour, "K线");

  // On-balance volume panel: its range, the zero line, the line itself.
  appendFrame(out, kObvTop, kObvBottom);
  appendGridLine(out, obvScale.y(0), true);
  // The labels stand at the real extremes, not at the scale's ends, which include the margin.
  appendText(out, kLabelX, obvScale.y(*obvHigh) + 4, "start", kLabelColour,
             base::formatFixed(*obvHigh, 0));
  appendText(out, kLabelX, obvScale.y(*obvLow) + 4, "start", kLabelColour,
             base::formatFixed(*obvLow, 0));
  // When an extreme is itself 0, its label already reads "0" at this height.
  if (*obvHigh > 0 && *obvLow < 0) {
    appendText(out, kLabelX, obvScale.y(0) + 4, "start", kLabelColour, "0");
  }
  // Must stay the same formula as in appendCandles(), or the points drift away from their candles.
  const double step = (kPlotRight - kPlotLeft) / static_cast<double>(count);
  out += "<polyline fill=\"none\" stroke=\"";
  out += kObvColour;
  out += "\" stroke-width=\"1.5\" points=\"";
  // obv[i] belongs to row first + i; a blank separates the points, a comma their coordinates.
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    append(out, {coordinate(kPlotLeft + (static_cast<double>(i) + 0.5) * step), ",",
                 coordinate(obvScale.y(obv[i]))});
  }
  out += "\"/>\n";
  appendText(out, kPlotLeft + 4, kObvTop + 14, "start", kObvColour, "OBV");

  // First and last date under the panels.
  appendText(out, kPlotLeft, kDateBaseline, "start", kLabelColour,
             pageDate(series(quotes::kDate, first)));
  // Anchored at its end, so the date grows leftwards from the plot's right edge.
  appendText(out, kPlotRight, kDateBaseline, "end", kLabelColour,
             pageDate(series(quotes::kDate, first + count - 1)));
  out += "</svg>\n";
  return out;
}

}  // namespace server
