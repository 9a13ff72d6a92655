/*
 * Turns a crosshair key into a view step and a target row, moves the window length along its menu
 * list, and places a value at a height in a panel. The functions keep no state. A row returned
 * with a view step counts in the view after that step, so the caller must shift first and place
 * the crosshair second.
 */
#include "charts/crosshair_keys.h"

#include <algorithm>
#include <cmath>

#include "analysis/navigation.h"

namespace charts {
namespace {

constexpr int kViewBack = -1;
constexpr int kViewForward = 1;
constexpr int kNoShift = 0;

// How far "右移→" really moves a view: the shift is clamped to at most 0.
int forwardStepOf(int viewShift) { return std::min(analysis::kViewStep, -viewShift); }

}  // namespace

CrosshairStep stepCrosshair(CrosshairKey key, std::optional<int> row, int kn, int viewShift) {
  // A negative kn counts as 0, which keeps the range of the clamp below valid.
  kn = std::max(kn, 0);
  if (row) row = std::clamp(*row, 0, kn);
  switch (key) {
    case CrosshairKey::OldestBar:
      return {kNoShift, 0};
    case CrosshairKey::NewestBar:
      return {kNoShift, kn};
    case CrosshairKey::PreviousBar:
      if (!row) return {kNoShift, kn};
      if (*row > 0) return {kNoShift, *row - 1};
      // The old first bar is now kViewStep rows later; the bar before it is one row earlier.
      return {kViewBack, std::min(analysis::kViewStep - 1, kn)};
    case CrosshairKey::NextBar:
      if (!row) return {kNoShift, kn};
      if (*row < kn) return {kNoShift, *row + 1};
      if (forwardStepOf(viewShift) <= 0) return {kNoShift, kn};
      // After a shift of s bars the old newest bar sits at row kn - s and the target one row
      // later: with kn = 60 and 1 bar left to move, row 60.
      return {kViewForward, std::max(kn - forwardStepOf(viewShift) + 1, 0)};
    case CrosshairKey::ViewBack:
      return {kViewBack, row};
    case CrosshairKey::ViewForward:
      if (forwardStepOf(viewShift) <= 0) return {kNoShift, row};
      return {kViewForward, row};
  }
  return {};
}

std::optional<int> nextWindowLength(int kn, int direction) {
  const auto& lengths = analysis::kWindowLengths;
  const auto at = std::find(lengths.begin(), lengths.end(), kn);
  if (at == lengths.end() || direction == 0) return std::nullopt;
  if (direction < 0) return at == lengths.begin() ? std::nullopt : std::optional<int>(*(at - 1));
  return at + 1 == lengths.end() ? std::nullopt : std::optional<int>(*(at + 1));
}

std::optional<double> heightOfValue(const PanelScaleRow& scale, double value) {
  const double range = scale.topValue - scale.bottomValue;
  if (scale.plotHeight == 0 || range == 0) return std::nullopt;
  // Not clamped to the plot: for a scale of 10 to 20 over height 500, value 12 gives 100 and value
  // 8 gives -100.
  const double y = (value - scale.bottomValue) * scale.plotHeight / range;
  if (!std::isfinite(y)) return std::nullopt;
  return y;
}

}  // namespace charts
