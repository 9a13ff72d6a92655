// "市场扫描": the market scan window of the main window, and opening a scanned file.
#include "app/frm_main.h"
#include "app/market_scan_launcher.h"

namespace app {

void FrmMain::munScan_Click() {
  TPATH();
  m_scan->open(m_session.quoteDir(), m_program.codeTable);
}

}  // namespace app
