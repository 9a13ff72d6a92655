#pragma once

#include <optional>

#include "analysis/window_table.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"

namespace charts {

struct PriceDraw : PanelDraw {
  CandleGeometry candleGeometry;  // one zone per window row (a single empty zone without a table)
};

// Draws the price panel: candles of every window row, the Fit5 and Fit4 lines, frame, grid and
// labels. `kn` is empty before the first load (no table).
PriceDraw drawPricePanel(Canvas& canvas, const analysis::WindowTable& table, std::optional<int> kn);

}  // namespace charts
