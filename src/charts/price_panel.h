#pragma once

#include <optional>

#include "analysis/window_table.h"
#include "base/table.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"

namespace charts {

struct PriceDraw : PanelDraw {
  base::NumberTable candleGeometry;  // 4 columns, one row per window row (a single row without a table)
};

// Draws the price panel: candles of every window row, the Fit5 and Fit4 lines, frame, grid and
// labels. `kn` is empty before the first load (no table).
PriceDraw drawPricePanel(Canvas& canvas, const analysis::WindowTable& table, std::optional<int> kn);

}  // namespace charts
