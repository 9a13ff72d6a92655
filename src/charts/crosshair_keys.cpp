/*
 * Turns a key press into a view step plus a target row, without moving anything itself. Rows in
 * the result count in the view as it stands after the step. The other two functions pick a
 * neighbouring window length and turn a value into a height on a panel.
 */
#include "charts/crosshair_keys.h"

#include <algorithm>
#include <cmath>

#include "analysis/navigation.h"

namespace charts {
namespace {

constexpr int kViewBack = 0;
constexpr int kViewForward = 1;

// How far "右移→" really moves a view: the shift is clamped to at most 0.
int forwardStepOf(int viewShift) { return std::min(analysis::kViewStep, -viewShift); }

}  // namespace

CrosshairStep stepCrosshair(CrosshairKey key, std::optional<int> row, int kn, int viewShift) {
  kn = std::max(kn, 0);
  // A row left over from a longer window is pulled back into 0 to kn first, so the cases below can
  // rely on that range.
  if (row) row = std::clamp(*row, 0, kn);
  switch (key) {
    case CrosshairKey::OldestBar:
      return {std::nullopt, 0};
    case CrosshairKey::NewestBar:
      return {std::nullopt, kn};
    case CrosshairKey::PreviousBar:
      if (!row) return {std::nullopt, kn};
      if (*row > 0) return {std::nullopt, *row - 1};
      // The old first bar is now kViewStep rows later; the bar before it is one row earlier.
      return {kViewBack, std::min(analysis::kViewStep - 1, kn)};
    case CrosshairKey::NextBar:
      if (!row) return {std::nullopt, kn};
      if (*row < kn) return {std::nullopt, *row + 1};
      if (forwardStepOf(viewShift) <= 0) return {std::nullopt, kn};
      // With kn 59 and a forward step of 3, the old newest bar moves to row 56 and the crosshair
      // goes to 57. The floor of 0 covers steps longer than the window.
      return {kViewForward, std::max(kn - forwardStepOf(viewShift) + 1, 0)};
    case CrosshairKey::ViewBack:
      return {kViewBack, row};
    case CrosshairKey::ViewForward:
      if (forwardStepOf(viewShift) <= 0) return {std::nullopt, row};
      return {kViewForward, row};
  }
  return {};
}

std::optional<std::size_t> nextWindowLength(int kn, int direction) {
  const auto& lengths = analysis::kWindowLengths;
  const auto at = std::find(lengths.begin(), lengths.end(), kn);
  if (at == lengths.end() || direction == 0) return std::nullopt;
  const auto index = static_cast<std::size_t>(at - lengths.begin());
  if (direction < 0) return index == 0 ? std::nullopt : std::optional<std::size_t>(index - 1);
  return index + 1 == lengths.size() ? std::nullopt : std::optional<std::size_t>(index + 1);
}

std::optional<double> heightOfValue(const PanelScaleRow& scale, double value) {
  const double range = scale.topValue - scale.bottomValue;
  if (scale.plotHeight == 0 || range == 0) return std::nullopt;
  const double y = (value - scale.bottomValue) * scale.plotHeight / range;
  // Also catches a value or scale that is not finite.
  if (!std::isfinite(y)) return std::nullopt;
  return y;
}

}  // namespace charts
