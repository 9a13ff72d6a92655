#include <QBuffer>
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <cmath>

#include "tools/sample_data.h"

// moban.jpg, the information card's background.
namespace tools {

QImage cardBackground() {
  constexpr int kSize = 408;  // 6120 twips at 15 twips per pixel
  // The card's text rows: row k has its top at k * r, columns at 3c and 11c (in pixels).
  constexpr double kRow = 6070.0 / 12.0 / 15.0;
  constexpr double kColumn = 6070.0 / 20.0 / 15.0;

  QImage image(kSize, kSize, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);

  QLinearGradient paper(0, 0, kSize * 0.35, kSize);
  paper.setColorAt(0.0, QColor(255, 253, 246));
  paper.setColorAt(1.0, QColor(243, 235, 216));
  painter.fillRect(image.rect(), paper);

  // Title band behind the name and code (row 1).
  const QRectF band(10, kRow - 6, kSize - 20, kRow + 8);
  QLinearGradient bandFill(band.topLeft(), band.bottomLeft());
  bandFill.setColorAt(0.0, QColor(251, 234, 205));
  bandFill.setColorAt(1.0, QColor(245, 221, 186));
  painter.fillRect(band, bandFill);
  painter.setPen(QPen(QColor(196, 150, 96), 1.0));
  painter.drawLine(QPointF(band.left(), band.bottom() + 0.5),
                   QPointF(band.right(), band.bottom() + 0.5));
  painter.setPen(QPen(QColor(214, 180, 134), 1.0));
  painter.drawLine(QPointF(band.left(), band.top() - 2.5), QPointF(band.right(), band.top() - 2.5));

  // Faint rules under the text rows 2 to 6 and 8 to 10; row 7 stays empty, with an ornament.
  const double ruleLeft = 3 * kColumn - 10;
  const double ruleRight = kSize - 3 * kColumn + 10;
  painter.setPen(QPen(QColor(190, 168, 132, 110), 1.0));
  for (int row = 2; row <= 10; ++row) {
    if (row == 7) continue;
    const double y = std::floor((row + 1) * kRow) - 0.5;
    painter.drawLine(QPointF(ruleLeft, y), QPointF(ruleRight, y));
  }
  const double middle = std::floor(7.5 * kRow) + 0.5;
  painter.setPen(QPen(QColor(200, 176, 138, 120), 1.0));
  painter.drawLine(QPointF(kSize * 0.30, middle), QPointF(kSize * 0.46, middle));
  painter.drawLine(QPointF(kSize * 0.54, middle), QPointF(kSize * 0.70, middle));
  painter.setBrush(QColor(214, 186, 142, 140));
  const double centre = kSize / 2.0;
  const QPointF diamond[] = {
      {centre, middle - 5}, {centre + 5, middle}, {centre, middle + 5}, {centre - 5, middle}};
  painter.drawPolygon(diamond, 4);
  painter.setBrush(Qt::NoBrush);

  // A faint divider between the titles and the values.
  const double divider = std::floor(11 * kColumn - 12) + 0.5;
  painter.setPen(QPen(QColor(200, 180, 146, 70), 1.0));
  painter.drawLine(QPointF(divider, 2 * kRow + 2), QPointF(divider, 7 * kRow - 2));
  painter.drawLine(QPointF(divider, 8 * kRow + 2), QPointF(divider, 11 * kRow - 2));

  // Frame: a darker outer line and a light inner one, with small corner marks.
  painter.setPen(QPen(QColor(168, 132, 88), 2.0));
  painter.drawRect(QRectF(4, 4, kSize - 8, kSize - 8));
  painter.setPen(QPen(QColor(205, 178, 136), 1.0));
  painter.drawRect(QRectF(8.5, 8.5, kSize - 17, kSize - 17));
  painter.setPen(QPen(QColor(168, 132, 88), 1.0));
  for (const QPointF corner : {QPointF(8.5, 8.5), QPointF(kSize - 8.5, 8.5),
                               QPointF(8.5, kSize - 8.5), QPointF(kSize - 8.5, kSize - 8.5)}) {
    painter.drawRect(QRectF(corner.x() - 3, corner.y() - 3, 6, 6));
  }
  painter.end();
  return image;
}

QByteArray cardBackgroundJpeg() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!cardBackground().save(&buffer, "JPG", 90)) return {};
  return bytes;
}

}  // namespace tools
