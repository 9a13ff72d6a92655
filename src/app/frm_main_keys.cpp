// Keyboard crosshair and navigation of the main window.
//
// ← / → put the crosshair on the previous / next bar through the mouse-move handler of the
// panels, with x at the middle of the bar's hover zone, so the vertical lines, status panels 3 to
// 8, SignalRow and EAI follow exactly as for the mouse. The horizontal line and value label go
// where the mouse last left them (panel and height); until the mouse has been over a panel they
// stand on the bar's close in the price panel. Home / End, the page keys (as "←左移" / "右移→")
// and ↑ / ↓ (the munKN items) work on the same state; Esc hides the lines and the value
// labels until the mouse or a key moves the crosshair again.
//
// The keys reach the window's handler through the chart panels, which hold the focus for it
// (app/chart_focus.h): a click on a chart gives them the keys, and so does every way of leaving
// a control of the window.
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "analysis/navigation.h"
#include "app/chart_focus.h"
#include "app/frm_main.h"
#include "charts/crosshair.h"
#include "charts/crosshair_keys.h"
#include "quotes/quote_file.h"

namespace app {

void FrmMain::connectCrosshairKeys() {
  makeChartPanelsTakeTheKeys(*this, *m_panels[0]);
  // The keys go on from the bar the mouse found last, and keep its panel and height.
  for (ChartPanel* panel : m_panels)
    connect(panel, &ChartPanel::pointerMoved, this, [this](int index, double x, double y) {
      m_pointerPanel = index;
      m_pointerY = y;
      if (const std::optional<int> bar = charts::barUnderX(m_state.candleGeometry, x)) {
        m_crosshairRow = *bar;
        m_crosshairKn = m_state.view.kn;
      }
    });
}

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

bool FrmMain::runChartKey(int key) {
  using charts::CrosshairKey;
  CrosshairKey walk = CrosshairKey::PreviousBar;
  switch (key) {
    case Qt::Key_Left:
      walk = CrosshairKey::PreviousBar;
      break;
    case Qt::Key_Right:
      walk = CrosshairKey::NextBar;
      break;
    case Qt::Key_Home:
      walk = CrosshairKey::OldestBar;
      break;
    case Qt::Key_End:
      walk = CrosshairKey::NewestBar;
      break;
    case Qt::Key_PageUp:
      walk = CrosshairKey::ViewBack;
      break;
    case Qt::Key_PageDown:
      walk = CrosshairKey::ViewForward;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (m_state.view.kn) {
        const std::optional<int> kn =
            charts::nextWindowLength(*m_state.view.kn, key == Qt::Key_Up ? -1 : 1);
        const auto& lengths = analysis::kWindowLengths;
        if (kn)
          munKN_Click(
              static_cast<int>(std::find(lengths.begin(), lengths.end(), *kn) - lengths.begin()));
      }
      return true;
    case Qt::Key_Escape:
      hideCrosshair();
      return true;
    default:
      return false;
  }
  if (!m_state.view.kn) return true;  // nothing loaded: no view to walk
  // A row found under another window length lies elsewhere now: start again at the newest bar.
  const std::optional<int> row =
      m_crosshairKn == m_state.view.kn ? m_crosshairRow : std::optional<int>();
  const charts::CrosshairStep step =
      charts::stepCrosshair(walk, row, *m_state.view.kn, m_state.view.viewShift);
  // A description that changes announces itself; one that stays is announced again.
  const QString described = m_panels[0]->accessibleDescription();
  if (step.shiftSteps != 0) munM_Click(step.shiftSteps < 0 ? 0 : 1);
  if (step.row) {
    placeCrosshairOn(*step.row);
    if (m_panels[0]->accessibleDescription() == described) announceBarToReaders();
  }
  return true;
}

void FrmMain::placeCrosshairOn(int row) {
  const std::optional<double> x = charts::zoneMiddle(m_state.candleGeometry, row);
  if (!x) return;
  m_crosshairRow = row;
  m_crosshairKn = m_state.view.kn;
  if (m_pointerY) {
    PIC_KXT_MouseMove(m_pointerPanel, *x, *m_pointerY);
    return;
  }

  const charts::PanelScaleRow& scale = m_state.panelScale[0];
  double y = scale.plotHeight / 2;  // a row without a bar: the middle of the plot
  const analysis::WindowTable& table = m_state.view.windowTable;
  const auto at = static_cast<std::size_t>(row);
  if (at < table.rows() && table.columns() > quotes::kClose)
    if (const base::Cell& close = table(quotes::kClose, at))
      if (const std::optional<double> height = charts::heightOfValue(scale, *close)) y = *height;
  PIC_KXT_MouseMove(0, *x, y);
}

}  // namespace app
