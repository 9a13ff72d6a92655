#include "charts/window_layout.h"

namespace charts {
namespace {

// Allowance for the window's frame, caption and menu bar when the heights are shared out.
constexpr double kFrameAllowance = 800;
// The panels are this much narrower than the window.
constexpr double kPanelWidthAllowance = 200;

// A height that cannot be given to a control (negative, or not a number) is empty.
std::optional<double> heightOrEmpty(double height) {
  if (!(height >= 0)) return std::nullopt;
  return height;
}

}  // namespace

WindowLayout layoutWindow(double outerWidth, double outerHeight, double statusBarHeight) {
  WindowLayout layout;
  layout.listHeight = heightOrEmpty(outerHeight - kFrameAllowance - statusBarHeight);
  layout.panelWidth = outerWidth - kPanelWidthAllowance;
  const double h0 = outerHeight / 5 * 2;
  const double h1 = h0;
  layout.priceHeight = heightOrEmpty(h0);
  layout.dispersionTop = h0;
  layout.dispersionHeight = heightOrEmpty(h1);
  layout.volumeTop = h0 + h1;
  layout.volumeHeight = heightOrEmpty(outerHeight - h0 - h1 - kFrameAllowance - statusBarHeight);
  return layout;
}

}  // namespace charts
