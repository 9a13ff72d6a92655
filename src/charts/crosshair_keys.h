#pragma once

#include <cstddef>
#include <optional>

#include "charts/panel_draw.h"

namespace charts {

// The keys that walk the crosshair along the view of the chart panels.
enum class CrosshairKey {
  PreviousBar,  // ←
  NextBar,      // →
  OldestBar,    // Home
  NewestBar,    // End
  ViewBack,     // Page Up: as "←左移"
  ViewForward,  // Page Down: as "右移→"
};

// What one key does: first the view step, if any, then the crosshair onto a window row.
struct CrosshairStep {
  // The view's step first, in kViewStep moves: -1 back ("←左移"), 1 forward ("右移→"), 0 none.
  int shiftSteps = 0;
  std::optional<int> row;  // the window row the crosshair goes to after that step; empty: none
};

// The step for `key` in a view of kn + 1 rows whose newest bar lies viewShift bars (0 or
// negative) before the series' newest bar. `row` is the crosshair's row, empty while it stands
// on no bar: then ← and → start at the newest bar (row kn). Past the oldest row ← moves the view
// back and goes on to the bar just before the old first bar; past the newest row → moves the view
// forward (the shift never passes 0) and goes on to the bar just after the old newest bar; at the
// series' newest bar → stays. The page keys keep the row; "右移→" is left out where it would not
// move the view.
CrosshairStep stepCrosshair(CrosshairKey key, std::optional<int> row, int kn, int viewShift);

// The next shorter (direction < 0) or longer (direction > 0) window length of kWindowLengths
// than kn; empty at either end and for a length the menu does not offer.
std::optional<int> nextWindowLength(int kn, int direction);

// The height (drawing units above the plot's bottom border) at which a panel drawn with `scale`
// shows `value`; empty for a panel never drawn or with a zero value range.
std::optional<double> heightOfValue(const PanelScaleRow& scale, double value);

}  // namespace charts
