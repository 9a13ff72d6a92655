#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/quote_dir_watch.h"
#include "base/file_settle.h"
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
//
// While it follows the quote directory (on unless told, until the window is closed), a file
// that a writer changes is scanned again on its own once nothing has happened to it for
// kQuietMs, a new file gets its row and a removed one loses it; the status line says when
// every row was last current.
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

  static constexpr int kQuietMs = 200;
  void setFollowing(bool following);
  bool isFollowing() const { return m_following; }
  // When every row was last current (the scan done and every change since scanned again);
  // empty while it never was, since the last start.
  std::optional<QDateTime> completeAt() const { return m_completeAt; }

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
  // Scans `fileNames` of the directory on the workers; their rows go into the table.
  void launch(const std::vector<std::string>& fileNames, bool rescan);
  void takeArrivedRows();
  void finishScan(const session::ScanSummary& summary, qint64 elapsedMs);
  void showProgress();
  // A file that something happened to; every file, for an empty name.
  void takeChange(const std::string& fileName);
  void takeQuietChanges();
  void startRescan();
  void showFollowStatus();
  QString completeText() const;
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
  bool m_rescanning = false;    // the running scan is of changed files
  bool m_wholeScanned = false;  // the scan of every file ended without a cancel

  std::string m_dir;
  const quotes::CodeTable* m_codes = nullptr;
  int m_kn = analysis::kDefaultWindowLength;
  bool m_following = true;
  QuoteDirWatch* m_watch = nullptr;
  base::QuietNames m_changed{kQuietMs};  // files that something happened to, not yet quiet
  std::set<std::string> m_due;           // quiet, to be scanned again (or removed)
  QTimer* m_quiet = nullptr;             // runs only while changed files wait
  QElapsedTimer m_clock;
  std::optional<QDateTime> m_completeAt;
  std::size_t m_rescanned = 0;  // files scanned again since the table was last complete
  unsigned m_generation = 0;    // the scan whose rows and end are still wanted
  std::mutex m_arrivedMutex;
  std::vector<session::ScanRow> m_arrived;  // made by the workers, not yet in the model
};

}  // namespace app
