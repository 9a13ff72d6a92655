// "市场扫描": the market scan window of the main window, and opening a scanned file.
#include <QAction>

#include "app/chart_focus.h"
#include "app/frm_main.h"
#include "app/market_scan_window.h"

namespace app {

void FrmMain::munScan_Click() {
  TPATH();
  if (!m_scan) {
    m_scan = new MarketScanWindow(this);
    connect(m_scan, &MarketScanWindow::openFileRequested, this, &FrmMain::openScannedFile);
  }
  m_scan->setFollowing(m_autoRefresh->isChecked());
  m_scan->present();
  // Each opening scans what the quote directory holds now.
  m_scan->startScan(m_session.quoteDir(), m_program.codeTable);
}

void FrmMain::openScannedFile(const QString& fileName) {
  openQuoteFile(fileName.toStdString());
  giveKeysToChart(*this);
  activateWindow();
}

}  // namespace app
