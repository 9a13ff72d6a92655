// "周期": the chart built again in the chosen period, as after a load.
#include "app/frm_main.h"
#include "app/period_menu.h"

namespace app {

void FrmMain::showChosenPeriod(bool barsChange) {
  if (barsChange)
    apply(m_session.showPeriod(m_periods->choice(), session::PeriodFit::OwnBars));
  else
    m_session.setPeriod(m_periods->choice(), session::PeriodFit::OwnBars);
}

}  // namespace app
