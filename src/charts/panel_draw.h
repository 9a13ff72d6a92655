#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "charts/canvas.h"

namespace charts {

// Texts on the panels: value labels, and the captions "800*600" writes over the pictures.
constexpr Rgb kLabelColour{176, 176, 176};
constexpr double kLabelPoints = 10;

// PanelScale: one row per panel (0 price, 1 dispersion, 2 volume) with these columns.
enum PanelScaleColumn : std::size_t { kTopValue = 0, kBottomValue, kPlotHeight, kPanelScaleColumns };

// The scale a panel's last draw used: a value v lies at y = (v - bottom) * plotHeight / (top - bottom).
struct PanelScaleRow {
  double topValue = 0;
  double bottomValue = 0;
  double plotHeight = 0;
};

// CandleGeometry: one row per window row with these columns (column 3 is never written).
enum CandleGeometryColumn : std::size_t { kZoneLeft = 0, kZoneRight, kBarIndex, kCandleGeometryColumns = 4 };

// What a draw leaves behind for the crosshair readout.
struct PanelDraw {
  PanelScaleRow scale;
  double labelLeft = 0;                 // x of the value label's left side (the plot's right border)
  std::optional<double> labelWidth;     // set by the price panel only (the right margin, 800)
};

}  // namespace charts
