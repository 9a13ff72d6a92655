#include "charts/wheel_navigation.h"

#include <algorithm>
#include <cstdlib>

#include "analysis/navigation.h"
#include "charts/crosshair_keys.h"

namespace charts {
namespace {

// Adds `delta` to the part of a notch in `rest` and takes the whole notches out of it, at
// most kMostWheelSteps of them.
int takeNotches(int& rest, int delta) {
  if (delta == 0) return 0;
  if ((rest > 0 && delta < 0) || (rest < 0 && delta > 0)) rest = 0;
  const long long sum = static_cast<long long>(rest) + delta;  // no overflow for any int delta
  const long long notches = sum / kWheelNotch;
  rest = static_cast<int>(sum - notches * kWheelNotch);
  return static_cast<int>(std::clamp<long long>(notches, -kMostWheelSteps, kMostWheelSteps));
}

}  // namespace

WheelSteps WheelAccumulator::add(int deltaX, int deltaY, bool shift) {
  WheelSteps steps;
  if (shift) {
    // Some desktops turn a Shift-held wheel into a horizontal one themselves.
    steps.viewSteps = takeNotches(m_view, deltaY != 0 ? deltaY : deltaX);
  } else {
    steps.lengthSteps = takeNotches(m_length, deltaY);
    steps.viewSteps = takeNotches(m_view, deltaX);
  }
  return steps;
}

WheelCommands wheelCommands(const WheelSteps& steps, std::optional<int> kn, int viewShift) {
  WheelCommands commands;
  if (!kn) return commands;  // nothing loaded: no view to change

  const int direction = steps.lengthSteps > 0 ? -1 : 1;
  std::optional<int> length;
  for (int step = 0; step < std::abs(steps.lengthSteps); ++step) {
    const std::optional<int> next = nextWindowLength(length.value_or(*kn), direction);
    if (!next) break;
    length = next;
  }
  commands.kn = length;
  // A new window length starts at the newest bar; the view steps go on from there.
  if (length) viewShift = 0;

  if (steps.viewSteps > 0) {
    commands.shiftSteps = -steps.viewSteps;
  } else if (steps.viewSteps < 0) {
    const int behind = std::max(0, -viewShift);
    const int moves = (behind + analysis::kViewStep - 1) / analysis::kViewStep;
    commands.shiftSteps = std::min(-steps.viewSteps, moves);
  }
  return commands;
}

}  // namespace charts
