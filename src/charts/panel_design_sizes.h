#pragma once

#include <array>

namespace charts {

struct PanelSize {
  double width = 0;
  double height = 0;
};

// The chart panels' sizes in the window's design, in twips (price, dispersion, volume): what
// each panel has before the window's first layout, and keeps when a layout has no height for it.
constexpr std::array<PanelSize, 3> kDesignPanelSizes{{{13455, 3495}, {13455, 3495}, {13455, 4335}}};

// The status bar's height in the window's design, in twips.
constexpr double kDesignStatusBarHeight = 375;

}  // namespace charts
