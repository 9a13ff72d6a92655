#pragma once

#include <optional>
#include <string>

#include "base/table.h"
#include "charts/panel_draw.h"

namespace charts {

// The data value at height y (drawing units, 0 at the plot's bottom border) of a panel drawn with
// `scale`; empty when the panel was never drawn (no or zero plot height). No clamping.
std::optional<double> valueAtHeight(const PanelScaleRow& scale, double y);

// The window row whose hover zone holds x (ZoneLeft <= x < ZoneRight); empty over a gap.
// A row with an empty ZoneLeft or ZoneRight has no zone.
std::optional<int> barUnderX(const base::NumberTable& candleGeometry, double x);

// The value label's text: rounded to two decimals, ties to even, in its shortest form
// (12.3, 500000, -0.5), without a leading blank. Empty for a value that is not finite.
std::string readoutText(double value);

}  // namespace charts
