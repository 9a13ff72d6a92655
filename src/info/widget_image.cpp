/*
 * Creates the image a widget draws into, leaving its pixels unset for the caller to fill.
 */
#include "info/widget_image.h"

#include <QWidget>

namespace info {

QImage widgetImage(const QWidget& widget, double twipsPerPixel) {
  const qreal ratio = widget.devicePixelRatioF();
  // At least one pixel each way, since a QImage of zero size is null.
  const QSize pixels(qMax(1, qRound(widget.width() * ratio)),
                     qMax(1, qRound(widget.height() * ratio)));
  QImage image(pixels, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  // 1440 twips per inch.
  const int dotsPerMeter = qRound(1440.0 / twipsPerPixel / 0.0254);
  // For 15 twips per pixel this is 3780, which is 96 dots per inch.
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  return image;
}

}  // namespace info
