#pragma once

#include <array>
#include <string>

#include "analysis/chart_view.h"
#include "charts/drawing_place.h"
#include "charts/svg_canvas.h"

namespace charts {

// One chart panel of a picture: its rectangle in pixels and its drawing extent in drawing units.
struct PicturePanel {
  PixelRect place;
  double extentWidth = 0;
  double extentHeight = 0;
};

// The three chart panels (price, dispersion, volume) as the window shows them.
struct ChartPicture {
  std::array<PicturePanel, 3> panels;
  SvgTextStyle textStyle;
};

// The panels as the window lays them out for an outer window of the given size in screen
// pixels, at `twipsPerPixel`, with the design's status bar and frame allowance (a picture has
// no window whose frame could be measured), each panel drawn for the first time
// at that size (its extent is its size in twips). Edges are rounded to whole pixels as the
// window places its panels; a panel the layout has no height for keeps its design height.
ChartPicture windowChartPicture(int outerWidthPixels, int outerHeightPixels, double twipsPerPixel,
                                const SvgTextStyle& textStyle);

// The three panels drawn by their renderers from `view`, in the window's drawing order (price,
// dispersion, volume), as one SVG document in UTF-8 whose picture is the union of the panels'
// rectangles. Each panel is a group with the id "PIC_KXT<n>", clipped to its rectangle. The
// drawings of `drawings` lie over the price and dispersion panels.
std::string chartSvg(const ChartPicture& picture, const analysis::ChartView& view,
                     const DrawingLayer& drawings = {});

}  // namespace charts
