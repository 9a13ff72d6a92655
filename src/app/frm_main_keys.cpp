// Keyboard crosshair and navigation of the main window.
//
// The chart session answers the keys (session::ChartSession::key): ← / → put the crosshair on
// the previous / next bar as the pointer at the middle of the bar's hover zone does, so the
// vertical lines, status panels 3 to 8, SignalRow and EAI follow exactly as for the mouse. The
// horizontal line and value label go where the mouse last left them (panel and height); until the
// mouse has been over a panel they stand on the bar's close in the price panel. Home / End, the
// page keys (as "←左移" / "右移→") and ↑ / ↓ (the munKN items) work on the same state; Esc hides
// the lines and the value labels until the mouse or a key moves the crosshair again.
//
// The keys reach the window's handler through the chart panels, which hold the focus for it
// (app/chart_focus.h): a click on a chart gives them the keys, and so does every way of leaving
// a control of the window.
#include <QApplication>
#include <QKeyEvent>
#include <optional>

#include "app/chart_focus.h"
#include "app/frm_main.h"
#include "session/change.h"

namespace app {

void FrmMain::connectCrosshairKeys() { makeChartPanelsTakeTheKeys(*this, *m_panels[0]); }

bool FrmMain::takesChartKeys() const {
  // An open modal dialog, of this window or another, has the keys.
  if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != this)
    return false;
  // So has a shown control with the focus: the quote list, the finder, or any other.
  return chartHasTheKeys(*this);
}

void FrmMain::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
  // A held key arrives as auto-repeated presses, each handled like a single press.
  if (modifiers == Qt::NoModifier && takesChartKeys() && runChartKey(event->key())) {
    event->accept();
    return;
  }
  if (openStockFinder(*event)) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

namespace {

// What a key of the chart is to the session; empty for a key the chart leaves alone.
std::optional<session::Key> chartKey(int key) {
  switch (key) {
    case Qt::Key_Left:
      return session::Key::PreviousBar;
    case Qt::Key_Right:
      return session::Key::NextBar;
    case Qt::Key_Home:
      return session::Key::OldestBar;
    case Qt::Key_End:
      return session::Key::NewestBar;
    case Qt::Key_PageUp:
      return session::Key::ViewBack;
    case Qt::Key_PageDown:
      return session::Key::ViewForward;
    case Qt::Key_Up:
      return session::Key::ShorterWindow;
    case Qt::Key_Down:
      return session::Key::LongerWindow;
    case Qt::Key_Escape:
      return session::Key::HideCrosshair;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool FrmMain::runChartKey(int key) {
  const std::optional<session::Key> chart = chartKey(key);
  if (!chart) return false;
  // A description that changes announces itself; one that stays is announced again.
  const QString described = m_panels[0]->accessibleDescription();
  const session::Change change = m_session.key(*chart);
  apply(change);
  if (change.keyWalk && m_panels[0]->accessibleDescription() == described) announceBarToReaders();
  return true;
}

}  // namespace app
