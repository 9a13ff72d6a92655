#pragma once

#include <optional>

#include "analysis/dispersion.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"

namespace charts {

// Draws the dispersion panel: the candles of the dispersion table's bars and the seven band
// lines, over the price panel's frame, grid and labels.
PanelDraw drawDispersionPanel(Canvas& canvas, const analysis::DispersionTable& table,
                              std::optional<int> kn);

}  // namespace charts
