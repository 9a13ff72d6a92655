/*
 * Draws candles with band lines over them, on the frame shared with the price panel. The value
 * range is scanned first, because the frame's labels and the mapping of values to heights both
 * depend on it; the scale used is returned for the crosshair.
 */
#include "charts/dispersion_panel.h"

#include <array>

#include "charts/panel_frame.h"

namespace charts {

namespace {

struct BandLine {
  std::size_t column;
  Rgb colour;
  int widthPixels;
};

// Drawn in this order over each candle: the thin lines lie over the thick ones.
constexpr std::array<BandLine, 7> kBandLines{{
    {analysis::kAvgHigh, {255, 255, 0}, 3},
    {analysis::kAvgLow, {0, 0, 255}, 3},
    {analysis::kAvgClose, {255, 255, 255}, 1},
    {analysis::kBandUp2, {255, 255, 0}, 1},
    {analysis::kBandUp3, {255, 0, 0}, 1},
    {analysis::kBandDown2, {255, 255, 0}, 1},
    {analysis::kBandDown3, {255, 0, 0}, 1},
}};

}  // namespace

PanelDraw drawDispersionPanel(Canvas& canvas, const analysis::DispersionTable& table,
                              std::optional<int> kn) {
  const PriceScale scale = scanPriceRange(table, analysis::kBandUp2, analysis::kBandDown2);
  const PlotArea plot = drawPricePanelFrame(canvas, scale);

  PanelDraw drawn;
  drawn.scale = {scale.topValue, scale.bottomValue, plot.height};
  drawn.labelLeft = plot.width;

  const BarRange rows = barRangeOf(table, kn);
  // An empty table still leaves a frame and a filled-in scale.
  if (!rows.lastRow) return drawn;
  const BarLayout bars(plot.width, rows.kn);
  const ValueMapping values = ValueMapping::over(plot.height, scale.bottomValue, scale.range);
  const std::size_t last = *rows.lastRow;
  for (std::size_t row = 0; row <= last; ++row) {
    drawCandle(canvas, table, row, bars, values);
    // A band segment runs from its row to the next one, so the last row gets a candle but no
    // segments.
    if (row == last) break;
    for (const BandLine& band : kBandLines)
      drawRowSegment(canvas, table, band.column, row, bars, values, band.colour, band.widthPixels);
  }
  return drawn;
}

}  // namespace charts
