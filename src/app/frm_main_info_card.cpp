// The information card of the main window: "基本信息", GPXX and the click on the card.
#include "app/chart_focus.h"
#include "app/frm_main.h"
#include "app/settings.h"
#include "base/number_reading.h"
#include "quotes/code_table.h"

namespace app {

void FrmMain::munXx_Click() {
  if (!m_session.currentNames().stockCode) {
    m_dialogs.showMessage(this, QStringLiteral("请选择股票查询基本资料!"));
    return;
  }
  m_program.obvCode = *m_session.currentNames().stockCode;
  // Unlike FINDCODE, the card's search starts at row 0.
  const std::optional<std::size_t> row =
      quotes::firstRowOfCode(m_program.codeTable, base::readNumberOr0(m_program.obvCode));
  if (!row) return;
  m_state.stockInfo = quotes::stockInfoOfRow(m_program.codeTable, *row);
  m_card->loadBackground(QString::fromStdString(programFile(m_program.folders, "moban.jpg")));
  m_card->show();
  m_card->raise();
  GPXX();
}

void FrmMain::GPXX() { m_card->draw(m_state.stockInfo); }

void FrmMain::PIC_GP_Click() {
  m_card->hide();
  giveKeysToChart(*this);
}

}  // namespace app
