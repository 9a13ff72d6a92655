/*
 * Converts between pointer positions and chart data: a height to a value, an x to a window row and
 * back to the middle of that row's zone, and a value to its label text.
 */
#include "charts/crosshair.h"

#include <cmath>
#include <cstddef>

#include "base/number_format.h"

namespace charts {

std::optional<double> valueAtHeight(const PanelScaleRow& scale, double y) {
  if (scale.plotHeight == 0 || !std::isfinite(scale.plotHeight)) return std::nullopt;
  return (scale.topValue - scale.bottomValue) * (y / scale.plotHeight) + scale.bottomValue;
}

std::optional<int> barUnderX(const CandleGeometry& candleGeometry, double x) {
  for (std::size_t row = 0; row < candleGeometry.size(); ++row) {
    const CandleZone& zone = candleGeometry[row];
    if (zone.zoneLeft && zone.zoneRight && *zone.zoneLeft <= x && x < *zone.zoneRight)
      return static_cast<int>(row);
  }
  return std::nullopt;
}

std::optional<double> zoneMiddle(const CandleGeometry& candleGeometry, int row) {
  const auto at = static_cast<std::size_t>(row);
  if (row < 0 || at >= candleGeometry.size()) return std::nullopt;
  const CandleZone& zone = candleGeometry[at];
  if (!zone.zoneLeft || !zone.zoneRight) return std::nullopt;
  return (*zone.zoneLeft + *zone.zoneRight) / 2;
}

std::string readoutText(double value) {
  std::string text = base::formatFixed(value, 2);
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text;
  const std::size_t last = text.find_last_not_of('0');
  // "12.30" is cut after the 3 to "12.3"; in "12.00" the last character that is not a zero is the
  // point, which goes too, leaving "12".
  text.erase(last == point ? point : last + 1);
  // A small negative such as -0.001 rounds to "-0.00" and is trimmed to "-0".
  if (text == "-0") text = "0";
  return text;
}

}  // namespace charts
