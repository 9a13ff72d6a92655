/*
 * Makes the scan window on first use, holds the follow setting for it even before it exists, and
 * passes on a file chosen there before activating the main window.
 */
#include "app/market_scan_launcher.h"

#include "app/chart_focus.h"
#include "app/market_scan_window.h"

namespace app {

MarketScanLauncher::MarketScanLauncher(QWidget& window) : QObject(&window), m_window(window) {}

void MarketScanLauncher::open(const std::string& quoteDir, const quotes::CodeTable& table) {
  if (!m_scan) {
    m_scan = new MarketScanWindow(&m_window);
    connect(m_scan, &MarketScanWindow::openFileRequested, this, &MarketScanLauncher::openFile);
  }
  // Set before startScan(), which begins watching the directory only if the window is following by
  // then.
  m_scan->setFollowing(m_following);
  m_scan->present();
  // Each opening scans what the quote directory holds now.
  m_scan->startScan(quoteDir, table);
}

MarketScanWindow* MarketScanLauncher::window() const { return m_scan; }

void MarketScanLauncher::setFollowing(bool following) {
  m_following = following;
  if (m_scan) m_scan->setFollowing(following);
}

void MarketScanLauncher::openFile(const QString& fileName) {
  emit fileChosen(fileName);
  giveKeysToChart(m_window);
  m_window.activateWindow();
}

}  // namespace app
