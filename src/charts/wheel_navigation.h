#pragma once

#include <optional>

namespace charts {

// One notch of a mouse wheel in angle-delta units (eighths of a degree: 15 degrees).
constexpr int kWheelNotch = 120;

// Steps one turn makes at most on each axis: a fast wheel gives a few notches per event, and
// a larger delta (a synthetic event) must not run the commands without end.
constexpr int kMostWheelSteps = 20;

// Whole wheel steps: lengthSteps > 0 asks for shorter window lengths (as ↑), < 0 for longer
// ones (as ↓); viewSteps > 0 moves the view back into the past (as Page Up, "←左移"), < 0
// forward (as Page Down, "右移→").
struct WheelSteps {
  int lengthSteps = 0;
  int viewSteps = 0;
  friend bool operator==(const WheelSteps&, const WheelSteps&) = default;
};

// Adds wheel turns up into whole notches, so that the many small deltas of a touchpad or a
// free-spinning wheel make one step per kWheelNotch. A turn is given as its angle delta, in
// the desktop's sense: a vertical delta > 0 turns the wheel away from the user, a horizontal
// delta > 0 moves it to the left. The vertical wheel chooses the window length; with Shift
// held, or on the horizontal wheel, it moves the view. A turn against the direction of the
// part of a notch still counted drops that part.
class WheelAccumulator {
 public:
  WheelSteps add(int deltaX, int deltaY, bool shift);

 private:
  int m_length = 0;
  int m_view = 0;
};

// What steps do to a view of window length kn (empty before the first load) whose newest bar
// lies viewShift bars (0 or negative) before the series' newest bar: the window length they lead
// to, when that differs from kn (the length stops at the shortest and the longest), and then the
// view's moves of kViewStep bars: < 0 back into the past ("←左移"), > 0 forward ("右移→").
// Forward moves are counted only as far as they move the view, so a step that changes nothing
// causes no redraw.
struct WheelCommands {
  std::optional<int> kn;
  int shiftSteps = 0;
  friend bool operator==(const WheelCommands&, const WheelCommands&) = default;
};

WheelCommands wheelCommands(const WheelSteps& steps, std::optional<int> kn, int viewShift);

}  // namespace charts
