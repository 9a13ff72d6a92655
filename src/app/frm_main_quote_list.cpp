// The quote file list of the main window: "股票行情", GZLS and the click on a row.
#include <QListWidget>

#include "app/chart_focus.h"
#include "app/frm_main.h"
#include "quotes/quote_list.h"

namespace app {

void FrmMain::openQuoteFile(const std::string& fileName) { apply(m_session.open(fileName)); }

void FrmMain::munIndex_Click() {
  TPATH();
  if (!m_list->isHidden()) {
    // Hiding ends a filling still running; the rows listed so far stay until the next opening.
    m_listFill->stop();
    m_list->hide();
    giveKeysToChart(*this);
    return;
  }
  m_list->show();
  m_list->raise();
  GZLS();
}

void FrmMain::GZLS() {
  // Clears the list and ListFileNames, then adds names in slices, letting events run between.
  m_listFill->start(m_session.quoteDir());
}

void FrmMain::LST_GZ_Click(std::optional<int> rowNumber) {
  openQuoteFile(quotes::fileOfRow(m_state.listFileNames, rowNumber, m_session.currentFile()));
  m_listFill->stop();
  m_list->hide();
  giveKeysToChart(*this);
}

}  // namespace app
