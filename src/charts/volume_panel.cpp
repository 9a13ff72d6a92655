/*
 * Draws volumes as bars on a scale from zero to the largest volume in the table. The maximum is
 * found first, because the grid labels, the bar heights and the returned scale all depend on it.
 * The background is cleared and the coordinates set before the frame and grid, and the bars come
 * last, so they lie over the grid.
 */
#include "charts/volume_panel.h"

#include <cmath>

#include "charts/panel_frame.h"
#include "charts/volume_labels.h"
#include "quotes/quote_file.h"

namespace charts {

namespace {

constexpr Rgb kVolumeFrameColour{255, 0, 0};
// Below and above the plot.
constexpr double kVolumeMargin = 50;
constexpr int kVolumeGridSteps = 3;
// The scale always starts at zero.
constexpr double kVolumeBottom = 0;

}  // namespace

PanelDraw drawVolumePanel(Canvas& canvas, const analysis::WindowTable& table,
                          std::optional<int> kn) {
  // Starting at 0 means an empty table, or one without positive volumes, gives a range of 0.
  double maximum = 0;
  for (std::size_t row = 0; row < table.rows(); ++row) {
    const double volume = cellOr0(table, analysis::kWindowVolume, row);
    if (volume > maximum) maximum = volume;
  }

  const double width = canvas.extentWidth();
  const double height = std::fabs(canvas.extentHeight());
  canvas.clear(kPanelBackground);
  canvas.clear(kPanelBackground);
  const double range = maximum - kVolumeBottom;
  if (std::isfinite(width) && std::isfinite(height)) {
    // The top value exceeds the bottom one, so y grows upward from the plot's lower border at 0. A
    // height of 1000 runs from 950 down to -50, leaving a plot of 900.
    canvas.setCoordinates(-kSideMargin, height - kVolumeMargin, width - kSideMargin,
                          -kVolumeMargin);
  }
  const PlotArea plot{width - 2 * kSideMargin, height - 2 * kVolumeMargin};
  drawFrame(canvas, plot, kVolumeFrameColour);
  GridStyle grid;
  grid.steps = kVolumeGridSteps;
  grid.tickColour = kLabelColour;
  grid.labels = volumeGridLabels;
  drawGrid(canvas, plot, grid, kVolumeBottom, range);

  PanelDraw drawn;
  drawn.scale = {maximum, kVolumeBottom, plot.height};
  drawn.labelLeft = plot.width;

  // Without a table the pass still runs once, for row 0: a red box of zero height.
  const BarRange rows = barRangeOf(table, kn);
  const BarLayout bars(plot.width, rows.kn);
  const ValueMapping values = ValueMapping::over(plot.height, kVolumeBottom, range);
  const std::size_t last = rows.lastRow.value_or(0);
  for (std::size_t row = 0; row <= last; ++row) {
    const double left = bars.bodyLeft(row);
    const double top = values.y(cellOr0(table, analysis::kWindowVolume, row));
    const bool up = cellOr0(table, quotes::kOpen, row) <= cellOr0(table, quotes::kClose, row);
    drawBox(canvas, {left, 0}, {left + bars.body, top}, up ? kUpColour : kDownColour);
  }
  return drawn;
}

}  // namespace charts
