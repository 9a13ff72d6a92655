/*
 * Steers keyboard focus to the chart panels and tells whether they have it, using the window's own
 * record of its focus widget.
 */
#include "app/chart_focus.h"

#include <QWidget>

#include "app/chart_panel.h"

namespace app {

void makeChartPanelsTakeTheKeys(QWidget& window, QWidget& pricePanel) {
  for (ChartPanel* panel : window.findChildren<ChartPanel*>())
    panel->setFocusPolicy(Qt::StrongFocus);
  window.setFocusProxy(&pricePanel);
}

void giveKeysToChart(QWidget& window) {
  if (qobject_cast<const ChartPanel*>(window.focusWidget()) != nullptr) return;
  window.setFocus(Qt::OtherFocusReason);  // the price panel, the window's focus proxy
}

bool chartHasTheKeys(const QWidget& window) {
  const QWidget* focus = window.focusWidget();
  // isVisible is also false when a parent is hidden, so a control inside a hidden container does
  // not hold the keys.
  return focus == nullptr || focus == &window ||
         qobject_cast<const ChartPanel*>(focus) != nullptr || !focus->isVisible();
}

}  // namespace app
