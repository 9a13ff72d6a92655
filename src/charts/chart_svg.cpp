/*
 * Lays out the three chart panels and writes them as one SVG text. windowChartPicture turns an
 * outer window size into a picture: for each panel a place in pixels and an extent in drawing
 * units. chartSvg takes such a picture, finds the area the panels cover, writes a clip path per
 * panel and then draws each panel into its own group. Panel index n links layout, ids and drawing
 * code, so its order must stay the same throughout.
 */
#include "charts/chart_svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "base/markup_escape.h"
#include "base/number_format.h"
#include "charts/dispersion_panel.h"
#include "charts/panel_design_sizes.h"
#include "charts/price_panel.h"
#include "charts/volume_panel.h"
#include "charts/window_layout.h"

namespace charts {

namespace {

// Twips to whole pixels, halves away from zero, as the window places its controls.
double toPixels(double twips, double twipsPerPixel) { return std::round(twips / twipsPerPixel); }

// Needs a finite value: an infinity or NaN would leave the attribute empty.
std::string number(double value) { return base::formatNumber(value); }

std::string panelId(std::size_t n) { return "PIC_KXT" + std::to_string(n); }

// The user's drawings come second because they need the scale that drawing the panel returns; the
// volume panel gets none.
void drawPanel(std::size_t n, Canvas& canvas, const analysis::ChartView& view,
               const DrawingLayer& drawings) {
  switch (n) {
    case 0: {
      const PriceDraw drawn = drawPricePanel(canvas, view.windowTable, view.kn);
      drawings.drawOver(canvas, view.kn, view.viewShift, drawn.scale);
      break;
    }
    case 1: {
      const PanelDraw drawn = drawDispersionPanel(canvas, view.dispersionTable, view.kn);
      drawings.drawOver(canvas, view.kn, view.viewShift, drawn.scale);
      break;
    }
    default:
      drawVolumePanel(canvas, view.windowTable, view.kn);
      break;
  }
}

}  // namespace

ChartPicture windowChartPicture(int outerWidthPixels, int outerHeightPixels, double twipsPerPixel,
                                const SvgTextStyle& textStyle) {
  // The layout works in twips, so pixels are multiplied first: 800 pixels at 15 twips each are
  // 12000.
  const WindowLayout layout =
      layoutWindow(outerWidthPixels * twipsPerPixel, outerHeightPixels * twipsPerPixel,
                   kDesignStatusBarHeight, kDesignFrameAllowance);
  const WindowPixels pixels = layoutInPixels(layout, twipsPerPixel);
  const double width = pixels.panelWidth;
  ChartPicture picture;
  picture.textStyle = textStyle;
  for (std::size_t n = 0; n < 3; ++n) {
    const double top = pixels.panels[n].top;
    const double height = pixels.panels[n].height
                              ? *pixels.panels[n].height
                              : toPixels(kDesignPanelSizes[n].height, twipsPerPixel);
    PicturePanel& panel = picture.panels[n];
    // The place keeps a size of zero, unlike the extent below, so chartSvg can tell that the panel
    // has no area.
    panel.place = {0, top, width, height};
    // The first draw of a panel spans its size in twips (a panel without area one pixel).
    panel.extentWidth = std::max(1.0, width) * twipsPerPixel;
    panel.extentHeight = std::max(1.0, height) * twipsPerPixel;
  }
  return picture;
}

std::string chartSvg(const ChartPicture& picture, const analysis::ChartView& view,
                     const DrawingLayer& drawings) {
  // The picture is the union of the panels that have an area.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double left = kInfinity, top = kInfinity, right = -kInfinity, bottom = -kInfinity;
  for (const PicturePanel& panel : picture.panels) {
    if (!(panel.place.width > 0 && panel.place.height > 0)) continue;
    left = std::min(left, panel.place.left);
    top = std::min(top, panel.place.top);
    right = std::max(right, panel.place.right());
    bottom = std::max(bottom, panel.place.bottom());
  }
  // With no panel counted, left is still infinite; zeros give a 0 by 0 picture and keep the
  // offsets below finite.
  if (!(left < right)) left = top = right = bottom = 0;
  const std::string width = number(right - left);
  const std::string height = number(bottom - top);

  std::string out;
  out.reserve(256 * 1024);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + width +
         "\" height=\"" + height + "\" viewBox=\"0 0 " + width + ' ' + height +
         "\" font-family=\"" +
         base::escapeMarkup(picture.textStyle.fontFamily, base::Apostrophe::Kept) +
         "\" xml:space=\"preserve\">\n";

  std::array<PixelRect, 3> places;
  out += "<defs>\n";
  for (std::size_t n = 0; n < 3; ++n) {
    PixelRect place = picture.panels[n].place;
    // Moves the covered area's corner to 0,0, where the viewBox starts: with top 40, a panel at
    // 340 lands at 300.
    place.left -= left;
    place.top -= top;
    places[n] = place;
    // SVG allows no negative rectangle size; a zero one clips the whole panel away.
    out += "<clipPath id=\"" + panelId(n) + "-clip\"><rect x=\"" + number(place.left) + "\" y=\"" +
           number(place.top) + "\" width=\"" + number(std::max(0.0, place.width)) + "\" height=\"" +
           number(std::max(0.0, place.height)) + "\"/></clipPath>\n";
  }
  out += "</defs>\n";

  for (std::size_t n = 0; n < 3; ++n) {
    const PicturePanel& panel = picture.panels[n];
    out += "<g id=\"" + panelId(n) + "\" clip-path=\"url(#" + panelId(n) + "-clip)\">\n";
    // The canvas gets `out` itself, so the group must be opened before drawing and closed after
    // it.
    SvgCanvas canvas(out, places[n], panel.extentWidth, panel.extentHeight, picture.textStyle);
    drawPanel(n, canvas, view, drawings);
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace charts
