#include "charts/window_layout.h"

#include <algorithm>
#include <cmath>

namespace charts {
namespace {

// The panels are this much narrower than the window.
constexpr double kPanelWidthAllowance = 200;

// A height that cannot be given to a control (negative, or not a number) is empty.
std::optional<double> heightOrEmpty(double height) {
  if (!(height >= 0)) return std::nullopt;
  return height;
}

// Twips to whole pixels, halves away from zero, as controls are placed.
int toPixels(double twips, double twipsPerPixel) {
  return static_cast<int>(std::lround(twips / twipsPerPixel));
}

}  // namespace

WindowLayout layoutWindow(double outerWidth, double outerHeight, double statusBarHeight,
                          double frameAllowance) {
  WindowLayout layout;
  layout.listHeight = heightOrEmpty(outerHeight - frameAllowance - statusBarHeight);
  layout.panelWidth = outerWidth - kPanelWidthAllowance;
  const double h0 = outerHeight / 5 * 2;
  const double h1 = h0;
  layout.priceHeight = heightOrEmpty(h0);
  layout.dispersionTop = h0;
  layout.dispersionHeight = heightOrEmpty(h1);
  layout.volumeTop = h0 + h1;
  layout.volumeHeight = heightOrEmpty(outerHeight - h0 - h1 - frameAllowance - statusBarHeight);
  return layout;
}

WindowPixels layoutInPixels(const WindowLayout& layout, double twipsPerPixel) {
  WindowPixels pixels;
  if (layout.listHeight) pixels.listHeight = toPixels(*layout.listHeight, twipsPerPixel);
  pixels.panelWidth = std::max(0, toPixels(layout.panelWidth, twipsPerPixel));
  const std::array<double, 3> tops{0, layout.dispersionTop, layout.volumeTop};
  const std::array<std::optional<double>, 3> heights{layout.priceHeight, layout.dispersionHeight,
                                                     layout.volumeHeight};
  for (std::size_t n = 0; n < 3; ++n) {
    PanelPixels& panel = pixels.panels[n];
    panel.top = toPixels(tops[n], twipsPerPixel);
    if (heights[n]) panel.height = toPixels(tops[n] + *heights[n], twipsPerPixel) - panel.top;
  }
  return pixels;
}

}  // namespace charts
