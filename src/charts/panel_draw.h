#pragma once

#include <array>
#include <optional>
#include <vector>

#include "charts/canvas.h"

namespace charts {

// Texts on the panels: value labels, and the captions "800*600" writes over the pictures.
constexpr Rgb kLabelColour{176, 176, 176};
constexpr double kLabelPoints = 10;

// The scale a panel's last draw used: a value v lies at y = (v - bottom) * plotHeight / (top -
// bottom). All zero before the panel's first draw.
struct PanelScaleRow {
  double topValue = 0;
  double bottomValue = 0;
  double plotHeight = 0;
};

// PanelScale: one row per panel, 0 price, 1 dispersion, 2 volume.
using PanelScale = std::array<PanelScaleRow, 3>;

// A bar's hover zone in the horizontal drawing units the three panels share: the pointer is over
// the bar when zoneLeft <= x < zoneRight. A bound that could not be computed stays empty, and
// then the zone holds no x.
struct CandleZone {
  std::optional<double> zoneLeft;
  std::optional<double> zoneRight;
};

// CandleGeometry: zone i belongs to window row i; a draw without a table leaves a single empty
// zone.
using CandleGeometry = std::vector<CandleZone>;

// What a draw leaves behind for the crosshair readout.
struct PanelDraw {
  PanelScaleRow scale;
  double labelLeft = 0;              // x of the value label's left side (the plot's right border)
  std::optional<double> labelWidth;  // set by the price panel only (the right margin, 800)
};

}  // namespace charts
