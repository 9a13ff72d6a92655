#pragma once

#include <array>
#include <optional>

namespace charts {

// Sizes and tops of the list and the three chart panels from the window's outer size, all in
// twips. A height that would be negative is empty: the control keeps the height it has.
//
// The frame allowance is the part of the outer height above and below the area the panels and
// the status bar share: the frame, the caption and the menu bar. A window passes its own (outer
// height less its client height, plus its menu bar's height), so the volume panel ends on the
// status bar's top edge whatever frame the window manager draws and however high the menu bar
// is; the two fifths of the outer height for the price and dispersion panels do not depend on
// it. kDesignFrameAllowance is the design's figure, for a picture that has no window.
constexpr double kDesignFrameAllowance = 800;

struct WindowLayout {
  std::optional<double> listHeight;
  double panelWidth = 0;
  std::optional<double> priceHeight;       // H0
  double dispersionTop = 0;                // H0
  std::optional<double> dispersionHeight;  // H1 = H0
  double volumeTop = 0;                    // H0 + H1
  std::optional<double> volumeHeight;      // FH - H0 - H1 - frame allowance - SB
};

WindowLayout layoutWindow(double outerWidth, double outerHeight, double statusBarHeight,
                          double frameAllowance);

// The same places in whole pixels, at `twipsPerPixel`. Edges are rounded, not sizes, so the
// panels stay stacked without a gap between them; an empty height stays empty.
struct PanelPixels {
  int top = 0;
  std::optional<int> height;
};
struct WindowPixels {
  std::optional<int> listHeight;
  int panelWidth = 0;                 // never negative
  std::array<PanelPixels, 3> panels;  // price, dispersion, volume
};

WindowPixels layoutInPixels(const WindowLayout& layout, double twipsPerPixel);

}  // namespace charts
