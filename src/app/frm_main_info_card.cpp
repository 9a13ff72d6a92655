// The information card of the main window: "基本信息", GPXX and the click on the card.
#include "app/frm_main.h"
#include "app/info_card_pane.h"

namespace app {

void FrmMain::munXx_Click() { m_infoCard->open(m_session.currentNames().stockCode); }

void FrmMain::GPXX() { m_infoCard->draw(); }

void FrmMain::PIC_GP_Click() { m_infoCard->close(); }

}  // namespace app
