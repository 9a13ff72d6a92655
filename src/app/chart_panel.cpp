#include "app/chart_panel.h"

#include <QEnterEvent>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/chart_accessibility.h"
#include "charts/crosshair.h"
#include "info/widget_image.h"

namespace app {
namespace {

long long g_drawSerial = 0;

// The design of each panel and of its crosshair overlay, in twips inside the panel.
struct PanelDesign {
  QColor background;
  int labelX, labelY, labelWidth, labelHeight;
  QColor labelBackground;
  bool labelVisible;
  int levelLineY;  // LIN_KXY, hidden
  int barLineX;    // LIN_KXX, visible
};
constexpr int kLevelLineLength = 8640;
constexpr int kBarLineLength = 3000;
const std::array<PanelDesign, 3> kPanelDesigns{{
    {QColor(0, 0, 0), 4200, 600, 1335, 255, QColor(0, 0, 0), true, 1080, 4200},
    {QColor(0, 0, 0), 3240, 360, 1335, 255, QColor(0, 0, 255), false, 0, 3240},
    {QColor(255, 224, 192), 6840, 1440, 1335, 255, QColor(0, 0, 255), false, 0, 2520},
}};
const QColor kDesignOverlayColour(255, 255, 255);

// The crosshair's colours: the lines, the label of the panel under the pointer, the others'.
const QColor kLineColour(192, 192, 192);
const QColor kActiveLabelBackground(0, 0, 255);
const QColor kActiveLabelText(255, 255, 255);
const QColor kDimLabelBackground(40, 40, 40);
const QColor kDimLabelText(15, 15, 15);

void fillBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  if (palette.color(QPalette::Window) == colour && widget->autoFillBackground()) return;
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void setLabelColours(QLineEdit* label, const QColor& background, const QColor& text) {
  QPalette palette = label->palette();
  if (palette.color(QPalette::Base) == background && palette.color(QPalette::Text) == text) return;
  palette.setColor(QPalette::Base, background);
  palette.setColor(QPalette::Text, text);
  label->setPalette(palette);
}

// A pixel coordinate as an int. A panel with no width or no height spans no drawing units, so
// its points map to NaN or an infinity: such a coordinate gives `otherwise`, and a finite one is
// held within kFarPixels, so the conversion is always defined.
constexpr double kFarPixels = 1 << 20;
int pixelOf(double value, int otherwise) {
  if (!std::isfinite(value)) return otherwise;
  return qRound(std::clamp(value, -kFarPixels, kFarPixels));
}

}  // namespace

ChartPanel::ChartPanel(int index, const Twips& twips, QWidget* parent)
    : QWidget(parent), m_index(index), m_twips(twips) {
  setObjectName(QStringLiteral("PIC_KXT%1").arg(index));
  presentChartPanelsToReaders();
  setAccessibleName(chartPanelName(index));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  fillBackground(this, kPanelDesigns.at(static_cast<std::size_t>(index)).background);
  createCrosshair();
}

void ChartPanel::createCrosshair() {
  const PanelDesign& design = kPanelDesigns.at(static_cast<std::size_t>(m_index));
  m_valueLabel = new QLineEdit(this);
  m_valueLabel->setObjectName(QStringLiteral("TXT_KX%1").arg(m_index));
  m_valueLabel->setAccessibleName(valueLabelName(m_index));
  m_valueLabel->setFrame(false);
  m_valueLabel->setReadOnly(true);
  m_valueLabel->setFocusPolicy(Qt::NoFocus);
  QPalette palette = m_valueLabel->palette();
  palette.setColor(QPalette::Base, design.labelBackground);
  palette.setColor(QPalette::Text, QColor(255, 255, 255));
  m_valueLabel->setPalette(palette);
  m_valueLabel->setGeometry(m_twips.toPixels(design.labelX), m_twips.toPixels(design.labelY),
                            m_twips.toPixels(design.labelWidth),
                            m_twips.toPixels(design.labelHeight));
  m_valueLabel->setVisible(design.labelVisible);
  m_valueLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_levelLine = new QFrame(this);
  m_levelLine->setObjectName(QStringLiteral("LIN_KXY%1").arg(m_index));
  fillBackground(m_levelLine, kDesignOverlayColour);
  m_levelLine->setGeometry(0, m_twips.toPixels(design.levelLineY),
                           m_twips.toPixels(kLevelLineLength), 1);
  m_levelLine->hide();
  m_levelLine->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_barLine = new QFrame(this);
  m_barLine->setObjectName(QStringLiteral("LIN_KXX%1").arg(m_index));
  fillBackground(m_barLine, kDesignOverlayColour);
  m_barLine->setGeometry(m_twips.toPixels(design.barLineX), 0, 1, m_twips.toPixels(kBarLineLength));
  m_barLine->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChartPanel::redraw(const Drawing& drawing) {
  // The extent is taken at the first draw of a panel that has an area. A panel drawn before it
  // has one (a window first shown at a tiny size) draws over its size of one pixel at least and
  // keeps nothing: an extent of zero would map every later draw and pointer through a division
  // by zero.
  const QSizeF size(m_twips.fromPixels(qMax(1, width())), m_twips.fromPixels(qMax(1, height())));
  if (!m_extent && width() > 0 && height() > 0) m_extent = size;
  const QSizeF extent = m_extent.value_or(size);
  m_image = info::widgetImage(*this, m_twips.twipsPerPixel());
  {
    QtCanvas canvas(m_image, extent.width(), extent.height());
    drawing(canvas);
    m_mapping = canvas.mapping();
  }
  ++m_drawCount;
  m_drawSerial = ++g_drawSerial;
  update();
}

void ChartPanel::drawOver(const Drawing& drawing) {
  if (m_image.isNull() || !m_extent || !m_mapping) return;
  {
    QtCanvas canvas(m_image, m_extent->width(), m_extent->height());
    canvas.setCoordinates(m_mapping->left, m_mapping->top, m_mapping->right, m_mapping->bottom);
    drawing(canvas);
  }
  update();
}

charts::UserMapping ChartPanel::currentMapping() const {
  if (m_mapping) return *m_mapping;
  return charts::UserMapping{0, 0, m_twips.fromPixels(width()), m_twips.fromPixels(height())};
}

QPointF ChartPanel::toPixels(charts::Point point) const {
  return app::toPixels(currentMapping(), point, QSizeF(size()));
}

charts::Point ChartPanel::toUser(QPointF pixel) const {
  return app::toUser(currentMapping(), pixel, QSizeF(size()));
}

void ChartPanel::placeValueLabel(const charts::PanelDraw& drawn) {
  const double left = toPixels({drawn.labelLeft, 0}).x();
  int width = m_valueLabel->width();
  if (drawn.labelWidth)
    width = pixelOf(toPixels({drawn.labelLeft + *drawn.labelWidth, 0}).x() - left, width);
  m_valueLabel->setGeometry(pixelOf(left, m_valueLabel->x()), m_valueLabel->y(), qMax(1, width),
                            m_valueLabel->height());
}

void ChartPanel::showCrosshair(double x) {
  // The panel's height in twips, as a y of its drawing units: the line ends short of the top
  // edge when the panel is smaller than its extent.
  const double top = m_twips.fromPixels(height());
  const QPointF from = toPixels({x, 0});
  const QPointF to = toPixels({x, top});
  const int y0 = qBound(0, pixelOf(std::min(from.y(), to.y()), 0), height());
  const int y1 = qBound(0, pixelOf(std::max(from.y(), to.y()), height()), height());
  m_designOverlay = false;
  fillBackground(m_barLine, kLineColour);
  m_barLine->setGeometry(pixelOf(from.x(), m_barLine->x()), y0, 1, qMax(1, y1 - y0));
  m_barLine->show();
  m_levelLine->hide();
  setLabelColours(m_valueLabel, kDimLabelBackground, kDimLabelText);
}

void ChartPanel::showCrosshair(double x, double y, const charts::PanelScaleRow& scale) {
  showCrosshair(x);
  // The panel's width in twips, as an x of its drawing units.
  const QPointF left = toPixels({0, y});
  const QPointF right = toPixels({m_twips.fromPixels(width()), y});
  const int x0 = qBound(0, pixelOf(std::min(left.x(), right.x()), 0), width());
  const int x1 = qBound(0, pixelOf(std::max(left.x(), right.x()), width()), width());
  const int levelY = pixelOf(left.y(), m_levelLine->y());
  fillBackground(m_levelLine, kLineColour);
  m_levelLine->setGeometry(x0, levelY, qMax(1, x1 - x0), 1);
  m_levelLine->show();
  m_valueLabel->move(m_valueLabel->x(), levelY + m_valueLabel->height());
  m_valueLabel->show();
  setLabelColours(m_valueLabel, kActiveLabelBackground, kActiveLabelText);
  if (const std::optional<double> value = charts::valueAtHeight(scale, y)) {
    m_valueLabel->setText(QString::fromStdString(charts::readoutText(*value)));
    // A text wider than the label shows its beginning, never a misleading tail.
    m_valueLabel->setCursorPosition(0);
  }
}

void ChartPanel::hideCrosshairLines() {
  m_designOverlay = false;
  m_barLine->hide();
  m_levelLine->hide();
}

void ChartPanel::hideCrosshair() {
  hideCrosshairLines();
  m_valueLabel->hide();
}

bool ChartPanel::showsBarLine() const { return !m_barLine->isHidden(); }

bool ChartPanel::isCrosshairLine(const QWidget* control) const {
  return control == m_levelLine || control == m_barLine;
}

void ChartPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_image.isNull()) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  painter.drawImage(QRectF(rect()), m_image);
  if (m_overlay) m_overlay(painter);
}

void ChartPanel::enterEvent(QEnterEvent* event) {
  // A panel shown or grown under a pointer that rests gets no move, only this: the design
  // overlay gives way to the crosshair at the pointer. Before the first draw there is no
  // picture to place it over (the window follows the pointer after that draw).
  if (m_drawCount > 0 && m_designOverlay) {
    const charts::Point at = toUser(event->position());
    emit pointerMoved(m_index, at.x, at.y);
  }
  QWidget::enterEvent(event);
}

void ChartPanel::wheelEvent(QWheelEvent* event) {
  emit wheelTurned(event->angleDelta(), event->modifiers());
  event->accept();
}

void ChartPanel::mouseMoveEvent(QMouseEvent* event) {
  const charts::Point at = toUser(event->position());
  emit pointerMoved(m_index, at.x, at.y);
  QWidget::mouseMoveEvent(event);
}

}  // namespace app
