#pragma once

#include <optional>
#include <string>

#include "charts/panel_draw.h"

namespace charts {

// The data value at height y (drawing units, 0 at the plot's bottom border) of a panel drawn with
// `scale`; empty when the panel was never drawn (no or zero plot height). No clamping.
std::optional<double> valueAtHeight(const PanelScaleRow& scale, double y);

// The window row whose hover zone holds x (zoneLeft <= x < zoneRight); empty over a gap.
// A zone with an empty bound holds no x.
std::optional<int> barUnderX(const CandleGeometry& candleGeometry, double x);

// The middle of row's hover zone; empty for a row outside the geometry or without a zone.
std::optional<double> zoneMiddle(const CandleGeometry& candleGeometry, int row);

// The value label's text: rounded to two decimals, ties to even, in its shortest form
// (12.3, 500000, -0.5), without a leading blank. Empty for a value that is not finite.
std::string readoutText(double value);

}  // namespace charts
