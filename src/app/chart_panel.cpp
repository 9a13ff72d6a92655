#include "app/chart_panel.h"

#include <QMouseEvent>
#include <QPainter>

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
  if (!m_extent) m_extent = QSizeF(width() * m_twipsPerPixel, height() * m_twipsPerPixel);
  m_image = info::widgetImage(*this, m_twipsPerPixel);
  {
    QtCanvas canvas(m_image, m_extent->width(), m_extent->height());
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

void ChartPanel::mouseMoveEvent(QMouseEvent* event) {
  const charts::Point at = toUser(event->position());
  emit pointerMoved(m_index, at.x, at.y);
  QWidget::mouseMoveEvent(event);
}

}  // namespace app
