/*
 * Paints panel pictures into a QImage through one QPainter, and describes the same text faces for
 * an SVG picture. Lines, boxes and texts are mapped through the current user system into logical
 * pixels and dropped when a mapped point is not finite. Line widths and box outlines are then
 * worked out in device pixels from the image's ratio. The mapping, the painter's pen and the last
 * text font carry over between calls, so setCoordinates affects only the commands after it.
 */
#include "app/qt_canvas.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPen>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "charts/panel_draw.h"

namespace app {
namespace {

QColor toColor(charts::Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

bool isFinite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

// A width in logical pixels as a whole number of device pixels, at least one.
int devicePixelsOf(int widthPixels, qreal ratio) {
  // A width of 0 or less counts as 1 before scaling, and the outer max keeps a small ratio from
  // rounding to 0. Width 1 gives 1 at ratio 1.25 and 2 at ratio 1.5.
  return std::max(1, static_cast<int>(std::lround(std::max(widthPixels, 1) * ratio)));
}

// A family name as a CSS string.
QString cssFamily(QString family) {
  // Backslashes go first: in the other order, the backslash added before a quote would itself be
  // doubled and the quote would end the string.
  family.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  family.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + family + QLatin1Char('\'');
}

}  // namespace

QFont panelFont(double points, bool bold) {
  QFont font = QGuiApplication::font();
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

charts::SvgTextStyle panelTextStyle(double twipsPerPixel) {
  charts::SvgTextStyle style = charts::defaultSvgTextStyle(twipsPerPixel);
  // Measured on an image of the panels' resolution, as the panels draw.
  QImage device(1, 1, QImage::Format_RGB32);
  // 1440 / twipsPerPixel is the DPI, and an inch is 0.0254 m: 15 twips per pixel give 96 DPI, so
  // 3780 dots per metre.
  const int dotsPerMeter = qRound(1440.0 / twipsPerPixel / 0.0254);
  device.setDotsPerMeterX(dotsPerMeter);
  device.setDotsPerMeterY(dotsPerMeter);
  const QFont font = panelFont(charts::kLabelPoints, false);
  const QFontMetricsF metrics(font, &device);
  // Ascent and descent are stored as fractions of the font size in whole pixels. When that size or
  // the ascent is 0, the default style's values stay.
  const double pixels = std::floor(charts::kLabelPoints * style.pixelsPerPoint + 0.5);
  if (pixels > 0 && metrics.ascent() > 0) {
    style.ascent = metrics.ascent() / pixels;
    style.descent = metrics.descent() / pixels;
  }

  // QFontInfo names the face actually matched, which can differ from the one requested. Laying out
  // a Chinese sample then shows, in its glyph runs, which faces supply those characters.
  QStringList families{QFontInfo(font).family()};
  QTextLayout layout(QStringLiteral("日线"), font, &device);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns()) families.append(run.rawFont().familyName());
  // The first occurrence stays, so the default face keeps its place at the front of the list.
  families.removeDuplicates();
  families.removeAll(QString());
  QStringList css;
  for (const QString& family : families) css.append(cssFamily(family));
  css.append(QStringLiteral("sans-serif"));
  style.fontFamily = css.join(QStringLiteral(", ")).toStdString();
  return style;
}

QPointF toPixels(const charts::UserMapping& mapping, charts::Point point, QSizeF size) {
  const charts::Point pixel = mapping.toPixels(point, size.width(), size.height());
  return QPointF(pixel.x, pixel.y);
}

charts::Point toUser(const charts::UserMapping& mapping, QPointF pixel, QSizeF size) {
  return mapping.toUser(charts::Point{pixel.x(), pixel.y()}, size.width(), size.height());
}

QtCanvas::QtCanvas(QImage& image, double extentWidth, double extentHeight)
    : m_image(image),
      m_extentWidth(extentWidth),
      m_extentHeight(extentHeight),
      m_logicalSize(image.deviceIndependentSize()),
      m_ratio(image.devicePixelRatio()),
      m_mapping{0, 0, extentWidth, extentHeight} {
  // On a null image the painter stays inactive, and every drawing command returns at once.
  if (!m_image.isNull()) m_painter.begin(&m_image);
}

QtCanvas::~QtCanvas() {
  if (m_painter.isActive()) m_painter.end();
}

void QtCanvas::setCoordinates(double left, double top, double right, double bottom) {
  m_mapping = charts::UserMapping{left, top, right, bottom};
}

QPointF QtCanvas::toImage(charts::Point point) const {
  return app::toPixels(m_mapping, point, m_logicalSize);
}

void QtCanvas::clear(charts::Rgb background) {
  if (!m_painter.isActive()) return;
  // The rectangle is in logical pixels, so the whole image is filled whatever user system is set.
  m_painter.fillRect(QRectF(QPointF(0, 0), m_logicalSize), toColor(background));
}

void QtCanvas::line(charts::Point from, charts::Point to, charts::Rgb colour, int widthPixels,
                    charts::LineStyle style) {
  if (!m_painter.isActive()) return;
  const QPointF start = toImage(from);
  const QPointF end = toImage(to);
  if (!isFinite(start) || !isFinite(end)) return;

  // A cosmetic pen's width is in device pixels, whatever the device pixel ratio. Runs of lines
  // share a pen (a panel's candles, a band line): a new one is made only when it changes.
  const QColor penColour = toColor(colour);
  const int penWidth = devicePixelsOf(widthPixels, m_ratio);
  const Qt::PenStyle penStyle = style == charts::LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine;
  // This refers to the painter's own pen. After text() that pen is not cosmetic, so the next line
  // makes a new one.
  const QPen& current = m_painter.pen();
  if (!current.isCosmetic() || current.width() != penWidth || current.style() != penStyle ||
      current.capStyle() != Qt::FlatCap || current.color() != penColour) {
    QPen pen(penColour);
    pen.setCosmetic(true);
    pen.setWidth(penWidth);
    // The default square cap would lengthen the line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    pen.setStyle(penStyle);
    m_painter.setPen(pen);
  }
  m_painter.drawLine(QLineF(start, end));
}

void QtCanvas::box(charts::Point corner, charts::Point oppositeCorner, charts::Rgb colour) {
  if (!m_painter.isActive()) return;
  const QPointF a = toImage(corner);
  const QPointF b = toImage(oppositeCorner);
  if (!isFinite(a) || !isFinite(b)) return;
  // Fill what the box and a one-pixel outline in line() would cover: that pen lies on whole
  // device pixels starting half its width (rounded down) before each edge.
  const int outlinePixels = devicePixelsOf(1, m_ratio);
  const double outline = outlinePixels / m_ratio;
  const int beforePixels = outlinePixels / 2;  // rounded down
  // Back in logical pixels. At ratio 2 the outline is 2 device pixels and starts 1 before the
  // edge, so a box with both x at 10 covers 9.5 to 10.5. At ratio 1 it covers 10 to 11.
  const double before = beforePixels / m_ratio;
  QRectF covered(QPointF(std::min(a.x(), b.x()) - before, std::min(a.y(), b.y()) - before),
                 QPointF(std::max(a.x(), b.x()) - before + outline,
                         std::max(a.y(), b.y()) - before + outline));
  // Cut to the image first: a fill rectangle far outside it would overflow in the rasteriser.
  covered &= QRectF(QPointF(0, 0), m_logicalSize).adjusted(-2, -2, 2, 2);
  // A box of zero size still has its outline's width, so an empty result means that it lies beyond
  // the image and the margin of two.
  if (covered.isEmpty()) return;
  m_painter.fillRect(covered, toColor(colour));
}

void QtCanvas::text(charts::Point topLeft, std::string_view text, double points, bool bold,
                    charts::Rgb colour) {
  // Written as !(points > 0) so that NaN is refused too.
  if (!m_painter.isActive() || !(points > 0) || !std::isfinite(points)) return;
  const QPointF at = toImage(topLeft);
  if (!isFinite(at)) return;
  // The font is rebuilt only when size or weight changes. The initial size of -1 matches no
  // accepted size, so the first text always builds it.
  if (points != m_fontPoints || bold != m_fontBold) {
    m_font = panelFont(points, bold);
    m_fontPoints = points;
    m_fontBold = bold;
  }
  m_painter.setFont(m_font);
  m_painter.setPen(QPen(toColor(colour)));
  // The empty rectangle serves only as the top-left anchor; TextDontClip lets the text run beyond
  // it.
  m_painter.drawText(QRectF(at, QSizeF(0, 0)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace app
