#include "app/chart_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "info/widget_image.h"

namespace app {
namespace {

long long g_drawSerial = 0;

}  // namespace

ChartPanel::ChartPanel(int index, double twipsPerPixel, QWidget* parent)
    : QWidget(parent), m_index(index), m_twipsPerPixel(twipsPerPixel) {
  setObjectName(QStringLiteral("PIC_KXT%1").arg(index));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ChartPanel::redraw(const Drawing& drawing) {
  // The extent is taken at the first draw of a panel that has an area. A panel drawn before it
  // has one (a window first shown at a tiny size) draws over its size of one pixel at least and
  // keeps nothing: an extent of zero would map every later draw and pointer through a division
  // by zero.
  const QSizeF size(qMax(1, width()) * m_twipsPerPixel, qMax(1, height()) * m_twipsPerPixel);
  if (!m_extent && width() > 0 && height() > 0) m_extent = size;
  const QSizeF extent = m_extent.value_or(size);
  m_image = info::widgetImage(*this, m_twipsPerPixel);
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

UserMapping ChartPanel::currentMapping() const {
  if (m_mapping) return *m_mapping;
  return UserMapping{0, 0, width() * m_twipsPerPixel, height() * m_twipsPerPixel};
}

QPointF ChartPanel::toPixels(charts::Point point) const {
  return currentMapping().toPixels(point, QSizeF(size()));
}

charts::Point ChartPanel::toUser(QPointF pixel) const {
  return currentMapping().toUser(pixel, QSizeF(size()));
}

void ChartPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_image.isNull()) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  painter.drawImage(QRectF(rect()), m_image);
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
