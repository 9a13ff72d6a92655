#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/market_scan.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace app {

class MarketScanFilter;
class MarketScanModel;

// "市场扫描": every quote file of the quote directory with the caption bar and verdict the main
// window shows for it, scanned on worker threads (session::MarketScan) while the window stays
// responsive. Rows arrive as they are made; the table sorts by any column, a filter line keeps
// the stocks matching a code, pinyin initials or name, a verdict filter one verdict (or the
// rows without one), and a check box the daily files whose weekly verdict (周线信号) is their
// daily one. A double click asks the main window to open the file and steps aside.
class MarketScanWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MarketScanWindow(QWidget* owner);
  ~MarketScanWindow() override;

  // Scans the listed quote files of `quoteDir` anew with window length `kn`; a scan still
  // running is cancelled first. `codes` names the stocks (read here only).
  void startScan(const std::string& quoteDir, const quotes::CodeTable& codes,
                 int kn = analysis::kDefaultWindowLength);
  void cancelScan();
  bool isScanning() const { return m_scan && !m_finished; }

  const MarketScanModel& model() const { return *m_model; }

  // The watch lists "只看自选" chooses from, and where their codes come from. The choice stays
  // on its list while that list is there, else it goes to `current`.
  using WatchlistCodes = std::function<std::vector<std::string>(const QString& name)>;
  void setWatchlists(const QStringList& names, const QString& current, WatchlistCodes codesOf);
  // Filters by the chosen list's codes again (after the list changed).
  void refreshWatchlistFilter();

  // Shows the window in front of its owner (also when it stepped aside) and activates it.
  void present();
  // Steps aside after a double click, so that the chart can be seen: minimised, leaving the main
  // window as it is; present() (the "市场扫描" command) or the window manager bring it back.
  void stepAside();

 signals:
  // A row was double-clicked: the quote file (name without directory) to open.
  void openFileRequested(const QString& fileName);
  // The running scan has ended, with every row or cancelled.
  void scanFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void takeArrivedRows();
  void finishScan(const session::ScanSummary& summary, qint64 elapsedMs);
  void showProgress();
  // Column widths from their widest texts, so that the reason column shows at the default size;
  // their sum, the reason's column aside.
  int fitColumnsToTheirTexts();

  MarketScanModel* m_model = nullptr;
  MarketScanFilter* m_filter = nullptr;
  QLineEdit* m_query = nullptr;
  QComboBox* m_verdict = nullptr;
  QCheckBox* m_onlyWatchlist = nullptr;  // "只看自选"
  QComboBox* m_watchlist = nullptr;      // the list it keeps
  WatchlistCodes m_watchlistCodes;
  QCheckBox* m_agree = nullptr;  // only the rows whose daily and weekly verdicts agree
  QTableView* m_table = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_cancel = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_shown = nullptr;     // "显示 N / M 行"
  QTimer* m_arrivals = nullptr;  // moves arrived rows into the model a batch at a time

  std::unique_ptr<session::MarketScan> m_scan;
  bool m_finished = true;
  unsigned m_generation = 0;  // the scan whose rows and end are still wanted
  std::mutex m_arrivedMutex;
  std::vector<session::ScanRow> m_arrived;  // made by the workers, not yet in the model
};

}  // namespace app
