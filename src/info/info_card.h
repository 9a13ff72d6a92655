#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quotes/code_table.h"

namespace info {

// The first row of the code table, from row 0 on, whose code has the numeric value `code`.
std::optional<std::size_t> firstRowOfCode(const quotes::CodeTable& table, double code);

// The 12 fields of a code table row with leading and trailing blanks removed (StockInfo).
std::vector<std::string> stockInfoOfRow(const quotes::CodeTable& table, std::size_t row);

// One text of the card: its top-left corner in twips from the card's top-left corner.
struct CardText {
  double x = 0;
  double y = 0;
  std::string text;
};

// The texts of the card for `stockInfo`, in drawing order, on a card of the given size in twips:
// ten rows at r = (height - 50) / 12, columns at 3c and 11c with c = (width - 50) / 20; row 7
// stays empty and field 2 is never shown. Missing fields count as empty texts.
std::vector<CardText> cardTexts(const std::vector<std::string>& stockInfo, double widthTwips,
                                double heightTwips);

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
