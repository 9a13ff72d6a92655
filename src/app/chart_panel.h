#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/qt_canvas.h"
#include "charts/canvas.h"

namespace app {

// One chart panel (PIC_KXT): the renderers draw into its persistent image, which the panel
// shows until the next draw. The drawing extent is the panel's size in twips at its first draw
// (the first one with an area: a panel without width or height keeps none yet) and stays so;
// later draws stretch that extent over the panel's current size, while line widths stay pixels
// and text stays points. Images are drawn at the device pixel ratio.
class ChartPanel : public QWidget {
  Q_OBJECT

 public:
  using Drawing = std::function<void(charts::Canvas&)>;

  ChartPanel(int index, double twipsPerPixel, QWidget* parent);

  int index() const { return m_index; }

  // Draws the panel anew.
  void redraw(const Drawing& drawing);

  // Draws over the current picture in the coordinates of the last draw.
  void drawOver(const Drawing& drawing);

  const QImage& image() const { return m_image; }
  std::optional<QSizeF> extent() const { return m_extent; }

  // Between widget pixels and the drawing units of the last draw (before any draw: twips from
  // the top-left corner, y downward).
  QPointF toPixels(charts::Point point) const;
  charts::Point toUser(QPointF pixel) const;

  // Draws so far, and the place of the last one in the program-wide order of panel draws.
  int drawCount() const { return m_drawCount; }
  long long drawSerial() const { return m_drawSerial; }

 signals:
  // The pointer moved over the panel, at (x, y) in its drawing units.
  void pointerMoved(int index, double x, double y);
  // The wheel turned over the panel: its angle delta (QWheelEvent::angleDelta) and the
  // modifiers held.
  void wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  UserMapping currentMapping() const;

  int m_index;
  double m_twipsPerPixel;
  QImage m_image;
  std::optional<QSizeF> m_extent;
  std::optional<UserMapping> m_mapping;
  int m_drawCount = 0;
  long long m_drawSerial = 0;
};

}  // namespace app
