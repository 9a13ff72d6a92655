#pragma once

#include <QString>

namespace app {

// The chart panels for screen readers. Each panel is a chart named after its content ("价格",
// "离散", "成交量") and described by what the status bar shows (the window sets the description);
// its value label is named after the panel, and the crosshair lines, which say nothing a reader
// could use, are left out of the accessibility tree.

// The accessible name of panel `index` (0 price, 1 dispersion, 2 volume), and of its value label.
QString chartPanelName(int index);
QString valueLabelName(int index);

// Makes the accessibility framework present chart panels as above; once per program, on the
// first call.
void presentChartPanelsToReaders();

}  // namespace app
