#pragma once

#include <optional>

#include "analysis/window_table.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"

namespace charts {

// Draws the volume panel: one bar per window row from the plot's bottom border, coloured up
// (open <= close) or down, with a four-level grid whose labels are whole volumes, or volumes in
// 万 or 亿 when whole ones would not fit beside the plot (volumeGridLabels).
PanelDraw drawVolumePanel(Canvas& canvas, const analysis::WindowTable& table,
                          std::optional<int> kn);

}  // namespace charts
