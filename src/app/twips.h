#pragma once

#include <QtGlobal>

namespace app {

// The window's design sizes are in twips (1/1440 inch); one pixel is 1440 / DPI twips.
class Twips {
 public:
  explicit Twips(double logicalDpi) : m_twipsPerPixel(1440.0 / logicalDpi) {}

  // From the primary screen's logical DPI.
  static Twips ofScreen();

  double twipsPerPixel() const { return m_twipsPerPixel; }
  int toPixels(double twips) const { return qRound(twips / m_twipsPerPixel); }
  double fromPixels(double pixels) const { return pixels * m_twipsPerPixel; }

 private:
  double m_twipsPerPixel;
};

}  // namespace app
