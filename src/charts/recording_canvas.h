#pragma once

#include <string>
#include <vector>

#include "charts/canvas.h"

namespace charts {

// A canvas that records each command as one line of text, for tests and the export command's
// drawing lists (a stable format, described in the README):
//   coordinates -800 3255 12655 -240
//   clear 40,40,40
//   line 0 3015 11855 3015 128,42,42 1 solid
//   box 40.6 100 91.8 200 255,0,0
//   text -800 80 " 12.3" 10 normal 176,176,176
// Numbers in their shortest form (base::formatNumber).
class RecordingCanvas : public Canvas {
 public:
  RecordingCanvas(double extentWidth, double extentHeight)
      : m_width(extentWidth), m_height(extentHeight) {}

  double extentWidth() const override { return m_width; }
  double extentHeight() const override { return m_height; }
  void setCoordinates(double left, double top, double right, double bottom) override;
  void clear(Rgb background) override;
  void line(Point from, Point to, Rgb colour, int widthPixels, LineStyle style) override;
  void box(Point corner, Point oppositeCorner, Rgb colour) override;
  void text(Point topLeft, std::string_view text, double points, bool bold, Rgb colour) override;

  const std::vector<std::string>& commands() const { return m_commands; }

 private:
  double m_width, m_height;
  std::vector<std::string> m_commands;
};

}  // namespace charts
