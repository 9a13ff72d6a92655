#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quotes/stock_info.h"

namespace info {

// The Kai face the card writes in: "AR PL KaitiM GB" or "AR PL UKai CN", whichever is installed
// (in that order); the application font's family when neither is.
QString cardFontFamily();

// The information card (PIC_GP): a white card with a background picture, drawn into a persistent
// image, with the stock's texts in red at 20 points bold. A click on it is reported by clicked().
class InfoCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kTextPoints = 20;

  InfoCard(double twipsPerPixel, QWidget* parent);

  // Makes the picture file the background; a missing or unreadable file keeps the picture there
  // was (none the first time: the card is white). Returns whether the file was read.
  bool loadBackground(const QString& path);

  // Draws the card anew: the background, then cardTexts for `stockInfo`.
  void draw(const std::vector<std::string>& stockInfo);

  // The card's drawing, at the device pixel ratio.
  const QImage& image() const { return m_image; }
  const QImage& background() const { return m_background; }

  // Twips from the card's top-left corner to its logical pixels.
  QPointF toPixels(double xTwips, double yTwips) const;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double m_twipsPerPixel;
  QImage m_background;
  QImage m_image;
  bool m_pressed = false;
};

}  // namespace info
