#pragma once

#include <array>
#include <optional>

namespace charts {

// Sizes and tops of the list and the three chart panels from the window's outer size, all in
// twips. A height that would be negative is empty: the control keeps the height it has.
struct WindowLayout {
  std::optional<double> listHeight;
  double panelWidth = 0;
  std::optional<double> priceHeight;       // H0
  double dispersionTop = 0;                // H0
  std::optional<double> dispersionHeight;  // H1 = H0
  double volumeTop = 0;                    // H0 + H1
  std::optional<double> volumeHeight;      // FH - H0 - H1 - 800 - SB
};

WindowLayout layoutWindow(double outerWidth, double outerHeight, double statusBarHeight);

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
