// "周期": the chart built again in the chosen period, as after a load.
#include <QLabel>

#include "app/frm_main.h"
#include "app/period_menu.h"

namespace app {

void FrmMain::showChosenPeriod() {
  if (!m_state.view.kn) return;  // nothing loaded yet
  m_statusPanels[0]->setToolTip(m_periods->showOn(m_state));
  CSIT();
  MSTB();
  MSTD();
  drawPanels({0, 2, 1});
}

}  // namespace app
