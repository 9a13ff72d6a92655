#pragma once

#include <string>
#include <string_view>

#include "charts/canvas.h"

namespace charts {

// A rectangle of a picture, in pixels.
struct PixelRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// The face of the panel texts and its metrics per pixel of font size.
struct SvgTextStyle {
  std::string fontFamily;  // a CSS font-family list, for example "'DejaVu Sans', sans-serif"
  double ascent = 0;       // a text's baseline lies ascent x size below its top
  double descent = 0;      // and its line ends descent x size below the baseline
  double pixelsPerPoint = 96.0 / 72;
};

// The faces the window draws its panel texts with on a Debian desktop: the default sans-serif
// face for Latin text and digits, the CJK face fontconfig falls back to for Chinese, with the
// Latin face's metrics (1901 and 483 of 2048 units), at `twipsPerPixel` (1440 twips per inch).
SvgTextStyle defaultSvgTextStyle(double twipsPerPixel);

// A Canvas that writes one chart panel as SVG elements (appended to `out`), laid over `place`
// of the picture the way the window lays a draw over its panel's image: the user system of
// setCoordinates spans the whole rectangle (before it is set, the extent with y downward, from
// the top-left corner), line widths are pixels and text sizes points.
//
// So that a renderer shows the file as the window shows the panel, pixel for pixel at its
// native size, the elements follow the window's raster rules: a horizontal or vertical line
// covers the pixels whose centres lie inside its stroke, a box also covers the pixels a
// one-pixel outline of it would (so a box of zero height is one pixel high), and both are
// written with their edges on whole pixels; slanting lines keep their exact ends. Dotted lines
// are one width on, two off, from their start. Font sizes are whole pixels, as the window's
// font engine takes them, and a text's top-left corner is its line's top.
//
// Everything is cut to `place`: lines and boxes geometrically (renderers without clip paths
// show the file alike), texts by dropping those wholly outside; the caller clips the rest.
// A command whose coordinates are not finite is skipped, and a panel without area draws nothing.
class SvgCanvas : public Canvas {
 public:
  SvgCanvas(std::string& out, const PixelRect& place, double extentWidth, double extentHeight,
            const SvgTextStyle& textStyle);

  double extentWidth() const override { return m_extentWidth; }
  double extentHeight() const override { return m_extentHeight; }
  void setCoordinates(double left, double top, double right, double bottom) override;
  void clear(Rgb background) override;
  void line(Point from, Point to, Rgb colour, int widthPixels, LineStyle style) override;
  void box(Point corner, Point oppositeCorner, Rgb colour) override;
  void text(Point topLeft, std::string_view text, double points, bool bold, Rgb colour) override;

  // A point of the user system in the picture's pixels.
  Point toPixels(Point point) const;

 private:
  bool hasArea() const;

  std::string& m_out;
  PixelRect m_place;
  double m_extentWidth, m_extentHeight;
  const SvgTextStyle& m_textStyle;
  double m_left = 0, m_top = 0, m_right, m_bottom;
};

// "#rrggbb".
std::string svgColour(Rgb colour);

}  // namespace charts
