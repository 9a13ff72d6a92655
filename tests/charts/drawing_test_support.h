#pragma once

// A small daily series and a panel frame over it with round numbers, for the drawing tests.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/date.h"
#include "charts/drawing.h"
#include "charts/drawing_place.h"
#include "quotes/price_series.h"

namespace charts::testing {

inline double day(int year, int month, int dayOfMonth) {
  return *base::serialDay(year, month, dayOfMonth);
}

// Weekdays from Monday 2025-01-06: bar i has open 10 + i, high 12 + i, low 9 + i, close 11 + i.
inline quotes::PriceSeries weekdaySeries(std::size_t bars) {
  quotes::PriceSeries series(quotes::kPriceColumns, bars);
  double date = day(2025, 1, 6);
  for (std::size_t i = 0; i < bars; ++i) {
    const double offset = static_cast<double>(i);
    series(quotes::kDate, i) = date;
    series(quotes::kOpen, i) = 10 + offset;
    series(quotes::kHigh, i) = 12 + offset;
    series(quotes::kLow, i) = 9 + offset;
    series(quotes::kClose, i) = 11 + offset;
    series(quotes::kVolume, i) = 100;
    date += (i % 5 == 4) ? 3 : 1;  // Friday to Monday
  }
  return series;
}

inline double dateOf(const quotes::PriceSeries& series, std::size_t bar) {
  return *series(quotes::kDate, bar);
}

// Extent 2000 wide: plot 400 wide; plot 1000 high for prices 10 ... 20, so y = 100 (price - 10).
// With KN 8 the pitch is 40 and a bar's wick lies at x = 25 + 40 row.
inline DrawingFrame frameOf(const quotes::PriceSeries& series, int kn, int viewShift,
                            double extentWidth = 2000,
                            std::optional<analysis::BuiltPeriod> period = std::nullopt) {
  return *DrawingFrame::of(series, period, kn, viewShift, PanelScaleRow{20, 10, 1000}, extentWidth);
}

inline Drawing drawingOf(DrawingTool tool, std::vector<DrawingAnchor> anchors,
                         std::string text = {}) {
  Drawing drawing;
  drawing.id = newDrawingId();
  drawing.tool = tool;
  drawing.anchors = std::move(anchors);
  drawing.text = std::move(text);
  return drawing;
}

}  // namespace charts::testing
