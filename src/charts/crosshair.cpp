#include "charts/crosshair.h"

#include <cmath>
#include <cstddef>

#include "base/number_format.h"

namespace charts {

std::optional<double> valueAtHeight(const PanelScaleRow& scale, double y) {
  if (scale.plotHeight == 0 || !std::isfinite(scale.plotHeight)) return std::nullopt;
  return (scale.topValue - scale.bottomValue) * (y / scale.plotHeight) + scale.bottomValue;
}

std::optional<int> barUnderX(const base::NumberTable& candleGeometry, double x) {
  if (candleGeometry.columns() <= kZoneRight) return std::nullopt;
  const auto& lefts = candleGeometry.column(kZoneLeft);
  const auto& rights = candleGeometry.column(kZoneRight);
  for (std::size_t row = 0; row < lefts.size(); ++row) {
    const base::Cell& left = lefts[row];
    const base::Cell& right = rights[row];
    if (left && right && *left <= x && x < *right) return static_cast<int>(row);
  }
  return std::nullopt;
}

std::string readoutText(double value) {
  std::string text = base::formatFixed(value, 2);
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text;
  const std::size_t last = text.find_last_not_of('0');
  text.erase(last == point ? point : last + 1);
  if (text == "-0") text = "0";
  return text;
}

}  // namespace charts
