#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QSizeF>

#include "charts/canvas.h"
#include "charts/svg_canvas.h"
#include "charts/user_mapping.h"

namespace app {

// The font of the panel texts: the application's default face at `points`.
QFont panelFont(double points, bool bold);

// The faces and metrics QtCanvas draws the panel texts with on an image of `twipsPerPixel`, for
// the SVG picture: the default face, the face Qt falls back to for Chinese text, sans-serif.
charts::SvgTextStyle panelTextStyle(double twipsPerPixel);

// Between user units and the pixels of a rectangle of `size`.
QPointF toPixels(const charts::UserMapping& mapping, charts::Point point, QSizeF size);
charts::Point toUser(const charts::UserMapping& mapping, QPointF pixel, QSizeF size);

// The Canvas that paints a panel's picture into a QImage.
//
// The user system of setCoordinates spans the image's whole logical size (its size divided by
// its device pixel ratio); until it is set, the system is the extent with y downward, (0, 0) at
// the top left. Line widths are logical pixels, rounded to whole device pixels, so lines stay
// sharp on a HiDPI image. Lines and boxes are drawn without antialiasing. A box covers the
// pixels its outline would cover, so a box of zero height or width is still one pixel wide.
// Text sizes are points, converted with the image's dots per metre: a QImage starts with the
// primary screen's logical DPI, and the panel sets it explicitly before drawing.
// A command whose coordinates do not map to finite pixels is skipped.
//
// One QPainter stays active on the image for the canvas's lifetime: the image must outlive it,
// and nothing else may paint on the image meanwhile.
class QtCanvas : public charts::Canvas {
 public:
  QtCanvas(QImage& image, double extentWidth, double extentHeight);
  ~QtCanvas() override;
  QtCanvas(const QtCanvas&) = delete;
  QtCanvas& operator=(const QtCanvas&) = delete;

  double extentWidth() const override { return m_extentWidth; }
  double extentHeight() const override { return m_extentHeight; }
  void setCoordinates(double left, double top, double right, double bottom) override;
  void clear(charts::Rgb background) override;
  void line(charts::Point from, charts::Point to, charts::Rgb colour, int widthPixels,
            charts::LineStyle style) override;
  void box(charts::Point corner, charts::Point oppositeCorner, charts::Rgb colour) override;
  void text(charts::Point topLeft, std::string_view text, double points, bool bold,
            charts::Rgb colour) override;

  // A point of the user system in the image's logical pixels.
  QPointF toImage(charts::Point point) const;

  // The user system of the last setCoordinates (the default one before it).
  charts::UserMapping mapping() const { return m_mapping; }

 private:
  QImage& m_image;
  double m_extentWidth;
  double m_extentHeight;
  QSizeF m_logicalSize;
  qreal m_ratio;
  charts::UserMapping m_mapping;
  QPainter m_painter;
  QFont m_font;
  double m_fontPoints = -1;
  bool m_fontBold = false;
};

}  // namespace app
