// The quote file list of the main window: "股票行情", GZLS and the click on a row.
#include "app/frm_main.h"
#include "app/quote_list_pane.h"

namespace app {

void FrmMain::openQuoteFile(const std::string& fileName) { apply(m_session.open(fileName)); }

void FrmMain::munIndex_Click() {
  TPATH();
  m_quoteList->toggle(m_session.quoteDir());
}

void FrmMain::GZLS() { m_quoteList->fill(m_session.quoteDir()); }

void FrmMain::LST_GZ_Click(std::optional<int> rowNumber) {
  openQuoteFile(m_quoteList->fileOfRow(rowNumber, m_session.currentFile()));
  m_quoteList->closeForChart();
}

}  // namespace app
