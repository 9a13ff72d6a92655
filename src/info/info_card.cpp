/*
 * Composes the card once into m_image and lets each paint event copy that image to the screen. A
 * newly loaded background shows only after the next draw(), since loading does not redraw. The
 * mouse handlers pair a left press with its release to report one click.
 */
#include "info/info_card.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "base/file_reading.h"
#include "base/number_reading.h"
#include "info/widget_image.h"

namespace info {
namespace {

// A card background is a picture of a few hundred pixels; anything beyond this is not one.
constexpr std::size_t kMaxPictureBytes = 32u * 1024u * 1024u;

const QColor kCardWhite(255, 255, 255);
const QColor kTextRed(255, 0, 0);

}  // namespace

QString cardFontFamily() {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : {QStringLiteral("AR PL KaitiM GB"), QStringLiteral("AR PL UKai CN")})
    if (installed.contains(family)) return family;
  return QGuiApplication::font().family();
}

InfoCard::InfoCard(double twipsPerPixel, QWidget* parent)
    : QWidget(parent), m_twipsPerPixel(twipsPerPixel) {
  setObjectName(QStringLiteral("PIC_GP"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kCardWhite);
  setPalette(palette);
  setAutoFillBackground(true);
}

bool InfoCard::loadBackground(const QString& path) {
  const base::FileRead read = base::readRegularFile(path.toStdString(), kMaxPictureBytes);
  if (!read.ok()) return false;
  // Decoding into a local leaves m_background untouched when the bytes are no picture.
  QImage picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(read.value().data()),
                            static_cast<int>(read.value().size())))
    return false;
  m_background = std::move(picture);
  return true;
}

QPointF InfoCard::toPixels(double xTwips, double yTwips) const {
  // Fractions are kept: at 15 twips per pixel, 310 twips give 20.67 pixels.
  return QPointF(xTwips / m_twipsPerPixel, yTwips / m_twipsPerPixel);
}

void InfoCard::draw(const std::vector<std::string>& stockInfo) {
  m_image = widgetImage(*this, m_twipsPerPixel);
  // The new image's pixels are uninitialised, so the fill must come before any painting.
  m_image.fill(kCardWhite);

  QPainter painter(&m_image);
  // The picture lies at the card's top-left corner at its own size, one pixel a pixel.
  if (!m_background.isNull())
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(m_background.size())), m_background);

  QFont font(cardFontFamily());
  // Points become pixels through the DPI that widgetImage set: at 15 twips per pixel that is 96,
  // so 20 points are about 27 logical pixels.
  font.setPointSizeF(kTextPoints);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(kTextRed);
  for (const quotes::CardText& text :
       quotes::cardTexts(stockInfo, width() * m_twipsPerPixel, height() * m_twipsPerPixel)) {
    if (text.text.empty()) continue;
    // With an empty rectangle and no clipping, the point is the text's top-left corner and the
    // text runs on from there.
    painter.drawText(QRectF(toPixels(text.x, text.y), QSizeF(0, 0)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QString::fromStdString(text.text));
  }
  painter.end();
  update();
}

void InfoCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_image.isNull()) {
    painter.fillRect(rect(), kCardWhite);
    return;
  }
  // Drawing into rect() brings the device pixels back to logical size, and stretches the image if
  // the card was resized since draw().
  painter.drawImage(QRectF(rect()), m_image);
}

void InfoCard::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held clears this, so the left release that
  // follows is no click.
  m_pressed = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void InfoCard::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a press and a release of the left button on the card.
  const bool click = m_pressed && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  m_pressed = false;
  QWidget::mouseReleaseEvent(event);
  // Emitted last, when the press is already cleared and the base class has handled the release.
  if (click) emit clicked();
}

}  // namespace info
