#pragma once

#include <cstdint>
#include <string_view>

namespace charts {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

enum class LineStyle { Solid, Dotted };

// The drawing surface of one chart panel. Coordinates are drawing units in the user system set
// by setCoordinates; line widths are pixels and font sizes points, whatever the scale.
class Canvas {
 public:
  virtual ~Canvas() = default;

  // The panel's drawing extent: width and height in drawing units, both positive.
  virtual double extentWidth() const = 0;
  virtual double extentHeight() const = 0;

  // Maps the panel so that (left, top) is its top-left corner and (right, bottom) its
  // bottom-right corner; with top > bottom, y grows upward.
  virtual void setCoordinates(double left, double top, double right, double bottom) = 0;

  // Fills the whole panel.
  virtual void clear(Rgb background) = 0;

  virtual void line(Point from, Point to, Rgb colour, int widthPixels, LineStyle style) = 0;

  // An axis-parallel filled box between two opposite corners (in any order).
  virtual void box(Point corner, Point oppositeCorner, Rgb colour) = 0;

  // Text (UTF-8) with its top-left corner at `topLeft`.
  virtual void text(Point topLeft, std::string_view text, double points, bool bold, Rgb colour) = 0;
};

}  // namespace charts
