/*
 * Fixes the value range first, then the frame, then makes one pass over the rows that paints each
 * candle, the fit segments to the next row and the row's zone. One scale feeds both grid labels
 * and value mapping, so they agree. The frame step clears the canvas, so it must precede the
 * candles.
 */
#include "charts/price_panel.h"

#include <cmath>

#include "charts/panel_frame.h"

namespace charts {

namespace {

constexpr Rgb kFit5Colour{255, 0, 255};
constexpr Rgb kFit4Colour{255, 255, 0};
constexpr int kTrendWidth = 2;

std::optional<double> ifFinite(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

PriceDraw drawPricePanel(Canvas& canvas, const analysis::WindowTable& table,
                         std::optional<int> kn) {
  const PriceScale scale = scanPriceRange(table, analysis::kFit5, analysis::kFit4);
  const PlotArea plot = drawPricePanelFrame(canvas, scale);

  PriceDraw drawn;
  drawn.scale = {scale.topValue, scale.bottomValue, plot.height};
  drawn.labelLeft = plot.width;
  drawn.labelWidth = kSideMargin;

  const BarRange rows = barRangeOf(table, kn);
  const BarLayout bars(plot.width, rows.kn);
  const ValueMapping values = ValueMapping::over(plot.height, scale.bottomValue, scale.range);
  drawn.candleGeometry.assign(rows.lastRow ? *rows.lastRow + 1 : 1, CandleZone{});
  if (!rows.lastRow) return drawn;

  const std::size_t last = *rows.lastRow;
  for (std::size_t row = 0; row <= last; ++row) {
    drawCandle(canvas, table, row, bars, values);
    // The last row has no segment to its right and keeps its body's left edge. With pitch 100 and
    // rows 0 to 2, the zones start at 100, 200 and 250, each 50 wide.
    double zoneLeft = bars.bodyLeft(row);
    if (row < last) {
      zoneLeft = bars.segmentStart(row);
      // Fit5 at the segment's start decides for both lines; an empty cell counts 0 and fails
      // against a positive bottom value.
      if (cellOr0(table, analysis::kFit5, row) >= scale.bottomValue) {
        drawRowSegment(canvas, table, analysis::kFit5, row, bars, values, kFit5Colour, kTrendWidth);
        drawRowSegment(canvas, table, analysis::kFit4, row, bars, values, kFit4Colour, kTrendWidth);
      }
    }
    drawn.candleGeometry[row] = {ifFinite(zoneLeft), ifFinite(zoneLeft + bars.pitch / 2)};
  }
  return drawn;
}

}  // namespace charts
