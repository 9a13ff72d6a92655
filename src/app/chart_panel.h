#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/qt_canvas.h"
#include "app/twips.h"
#include "charts/canvas.h"
#include "charts/panel_draw.h"

class QFrame;
class QPainter;
class QLineEdit;

namespace app {

// One chart panel (PIC_KXT): the renderers draw into its persistent image, which the panel
// shows until the next draw. The drawing extent is the panel's size in twips at its first draw
// (the first one with an area: a panel without width or height keeps none yet) and stays so;
// later draws stretch that extent over the panel's current size, while line widths stay pixels
// and text stays points. Images are drawn at the device pixel ratio.
//
// Over the picture lies the panel's crosshair overlay, created at its design places: the value
// label TXT_KX, a borderless one-line text box, the horizontal line LIN_KXY and the vertical
// line LIN_KXX. Moving them never redraws the picture.
class ChartPanel : public QWidget {
  Q_OBJECT

 public:
  using Drawing = std::function<void(charts::Canvas&)>;

  // Panel `index`: 0 price, 1 dispersion, 2 volume.
  ChartPanel(int index, const Twips& twips, QWidget* parent);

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

  // After a draw: the value label's left side at the plot's right border the draw reports, and
  // its width over the draw's label width when it gives one; its height and top stay.
  void placeValueLabel(const charts::PanelDraw& drawn);

  // The crosshair of a pointer at x (drawing units) over another panel: the vertical line at x
  // from the plot's bottom border up to the panel's top edge, no horizontal line, and the value
  // label dimmed into the background with its last place, text and visibility.
  void showCrosshair(double x);
  // The crosshair of the pointer at (x, y) over this panel: the vertical line as above, the
  // horizontal line at y from the plot's left border to the panel's right edge, and the value
  // label shown in blue with its top one label height below the line, reading the value of
  // `scale` at y (its text kept when the panel has no scale yet).
  void showCrosshair(double x, double y, const charts::PanelScaleRow& scale);
  // Hides both lines ("800*600"); the value label stays as it is.
  void hideCrosshairLines();
  // Hides both lines and the value label (Esc).
  void hideCrosshair();
  // Whether the vertical line stands over the panel (it does from the start, until Esc or
  // "800*600" hides it).
  bool showsBarLine() const;
  // Whether the crosshair overlay is still as created: no pointer, key or command has placed
  // the crosshair or hidden its lines yet.
  bool showsDesignOverlay() const { return m_designOverlay; }
  // Whether `control` is one of the two crosshair lines.
  bool isCrosshairLine(const QWidget* control) const;

  // Painted over the picture at each paint, below the crosshair (what follows the pointer
  // without redrawing the picture); none by default.
  using Overlay = std::function<void(QPainter&)>;
  void setOverlay(Overlay overlay) { m_overlay = std::move(overlay); }

 signals:
  // The pointer moved over the panel, at (x, y) in its drawing units; or came over it (the
  // panel shown or resized under it too) while the design overlay still stood.
  void pointerMoved(int index, double x, double y);
  // The wheel turned over the panel: its angle delta (QWheelEvent::angleDelta) and the
  // modifiers held.
  void wheelTurned(QPoint angleDelta, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  charts::UserMapping currentMapping() const;
  void createCrosshair();

  int m_index;
  Twips m_twips;
  QImage m_image;
  std::optional<QSizeF> m_extent;
  std::optional<charts::UserMapping> m_mapping;
  int m_drawCount = 0;
  long long m_drawSerial = 0;

  QLineEdit* m_valueLabel = nullptr;  // TXT_KX
  QFrame* m_levelLine = nullptr;      // LIN_KXY
  QFrame* m_barLine = nullptr;        // LIN_KXX
  bool m_designOverlay = true;
  Overlay m_overlay;
};

}  // namespace app
