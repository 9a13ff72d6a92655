#include "app/market_scan_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <filesystem>
#include <set>

#include "analysis/trend_signal.h"
#include "app/market_scan_model.h"
#include "quotes/quote_list.h"

namespace app {
namespace {

// Every verdict a row can carry, in the order of the four flags read as a binary number.
QStringList verdictTexts() {
  QStringList texts;
  std::set<std::string> seen;
  // Builds the pattern with the highest bit first, so 13 becomes "1101". Counting down from 15
  // puts the verdict of "1111", if it has one, at the top of the list.
  for (int bits = 15; bits >= 0; --bits) {
    std::string pattern;
    for (int flag = 3; flag >= 0; --flag) pattern += (bits >> flag & 1) ? '1' : '0';
    const std::optional<std::string> verdict = analysis::verdictOfPattern(pattern);
    // Several patterns may share a verdict; the set lets only its first occurrence into the list.
    if (verdict && !verdict->empty() && seen.insert(*verdict).second)
      texts << QString::fromStdString(*verdict);
  }
  return texts;
}

// The width the reason column gets at the default size, in pixels.
constexpr int kReasonWidth = 240;

// The widest text each column holds (its header aside), for widths that leave the last column,
// the reason, on the screen at the window's default size.
QString widestText(int column) {
  switch (column) {
    case MarketScanModel::kCodeColumn:
      return QStringLiteral("000000");
    case MarketScanModel::kNameColumn:
      return QStringLiteral("深证成指示例");
    case MarketScanModel::kPeriodColumn:
      return QStringLiteral("30分钟");
    case MarketScanModel::kDateColumn:
      return QStringLiteral("2024-12-31 14:55");
    case MarketScanModel::kCloseColumn:
      return QStringLiteral("12345.67");
    case MarketScanModel::kChangeColumn:
      return QStringLiteral("-10.00");
    case MarketScanModel::kVolumeColumn:
      return QStringLiteral("1234567890");
    case MarketScanModel::kSignalColumn:
    case MarketScanModel::kWeeklySignalColumn:
      return QStringLiteral("趋势买强 BUY");
    case MarketScanModel::kPatternColumn:
      return QStringLiteral("0000");
    case MarketScanModel::kBarsColumn:
    case MarketScanModel::kSkippedColumn:
      return QStringLiteral("100001");
    default:
      return {};
  }
}

}  // namespace

// A dialog-type window of its owner: the window manager keeps it in front of the main window
// (a plain Qt::Window gets no transient hint and goes behind it at the first click there), and
// it is modeless with the buttons of a normal window.
MarketScanWindow::MarketScanWindow(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FrmScan"));
  setWindowTitle(QStringLiteral("市场扫描"));

  m_query = new QLineEdit(this);
  m_query->setObjectName(QStringLiteral("scanQuery"));
  m_query->setPlaceholderText(QStringLiteral("代码 / 拼音 / 名称"));
  m_query->setClearButtonEnabled(true);
  m_verdict = new QComboBox(this);
  m_verdict->setObjectName(QStringLiteral("scanVerdict"));
  m_verdict->addItem(QStringLiteral("全部信号"), int(VerdictChoice::kAny));
  for (const QString& verdict : verdictTexts())
    m_verdict->addItem(verdict, int(VerdictChoice::kVerdict));
  m_verdict->addItem(QStringLiteral("无信号"), int(VerdictChoice::kNone));
  m_onlyWatchlist = new QCheckBox(QStringLiteral("只看自选"), this);
  m_onlyWatchlist->setObjectName(QStringLiteral("scanOnlyWatchlist"));
  m_watchlist = new QComboBox(this);
  m_watchlist->setObjectName(QStringLiteral("scanWatchlist"));
  m_agree = new QCheckBox(QStringLiteral("日线周线信号一致"), this);
  m_agree->setObjectName(QStringLiteral("scanAgree"));
  m_agree->setToolTip(QStringLiteral("只显示日线信号与周线信号相同的日线文件"));
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QStringLiteral("scanProgress"));
  m_cancel = new QPushButton(QStringLiteral("取消"), this);
  m_cancel->setObjectName(QStringLiteral("scanCancel"));
  m_cancel->setEnabled(false);

  m_model = new MarketScanModel(this);
  m_filter = new MarketScanFilter(this);
  m_filter->setSourceModel(m_model);
  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("scanTable"));
  m_table->setModel(m_filter);
  m_table->setSortingEnabled(true);
  m_table->sortByColumn(MarketScanModel::kCodeColumn, Qt::AscendingOrder);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  const int columnsWidth = fitColumnsToTheirTexts();
  m_table->horizontalHeader()->setStretchLastSection(true);
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("scanStatus"));
  m_shown = new QLabel(this);
  m_shown->setObjectName(QStringLiteral("scanShown"));

  auto* top = new QHBoxLayout;
  top->addWidget(m_query, 2);
  top->addWidget(m_verdict, 1);
  top->addWidget(m_onlyWatchlist);
  top->addWidget(m_watchlist, 1);
  top->addWidget(m_agree);
  top->addWidget(m_progress, 2);
  top->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_table, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_status, 1);
  bottom->addWidget(m_shown);
  layout->addLayout(bottom);

  // Wide enough for every column and a reason of some 240 px, within the screen with room for
  // the window manager's frame (not known before the window is shown).
  const QMargins margins = layout->contentsMargins();
  int width = std::max(960, columnsWidth + kReasonWidth + margins.left() + margins.right() +
                                2 * m_table->frameWidth() +
                                m_table->verticalScrollBar()->sizeHint().width());
  if (const QScreen* shown = screen())
    width = std::min(width, shown->availableGeometry().width() * 9 / 10);
  resize(width, 640);

  m_clock.start();
  m_watch = new QuoteDirWatch(this);
  connect(m_watch, &QuoteDirWatch::fileChanged, this,
          [this](const std::string& name, FileEvent) { takeChange(name); });
  connect(m_watch, &QuoteDirWatch::everythingChanged, this, [this] { takeChange({}); });
  m_quiet = new QTimer(this);
  m_quiet->setSingleShot(true);
  connect(m_quiet, &QTimer::timeout, this, &MarketScanWindow::takeQuietChanges);

  m_arrivals = new QTimer(this);
  m_arrivals->setInterval(50);
  connect(m_arrivals, &QTimer::timeout, this, [this] {
    takeArrivedRows();
    showProgress();
  });
  connect(m_query, &QLineEdit::textChanged, m_filter, &MarketScanFilter::setQuery);
  connect(m_verdict, &QComboBox::currentIndexChanged, this, [this] {
    const auto kind = VerdictChoice::Kind(m_verdict->currentData().toInt());
    m_filter->setVerdict(kind == VerdictChoice::kVerdict
                             ? VerdictChoice::of(m_verdict->currentText())
                             : VerdictChoice{kind, {}});
  });
  connect(m_onlyWatchlist, &QCheckBox::toggled, this, &MarketScanWindow::refreshWatchlistFilter);
  connect(m_watchlist, &QComboBox::currentIndexChanged, this,
          &MarketScanWindow::refreshWatchlistFilter);
  connect(m_agree, &QCheckBox::toggled, m_filter, &MarketScanFilter::setVerdictsAgree);
  connect(m_cancel, &QPushButton::clicked, this, &MarketScanWindow::cancelScan);
  // The rows the filters leave, of all scanned.
  const auto count = [this] {
    m_shown->setText(
        QStringLiteral("显示 %1 / %2 行").arg(m_filter->rowCount()).arg(m_model->rowCount()));
  };
  connect(m_filter, &QAbstractItemModel::rowsInserted, this, count);
  connect(m_filter, &QAbstractItemModel::rowsRemoved, this, count);
  connect(m_filter, &QAbstractItemModel::modelReset, this, count);
  connect(m_filter, &QAbstractItemModel::layoutChanged, this, count);
  connect(m_model, &QAbstractItemModel::rowsInserted, this, count);
  connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const QModelIndex source = m_filter->mapToSource(index);
    if (!source.isValid()) return;
    const QString fileName = QString::fromStdString(m_model->row(source.row()).fileName);
    // Out of the way first, so that the main window that opens the file is the one in front.
    stepAside();
    emit openFileRequested(fileName);
  });
}

void MarketScanWindow::setWatchlists(const QStringList& names, const QString& current,
                                     WatchlistCodes codesOf) {
  m_watchlistCodes = std::move(codesOf);
  const QString chosen = m_watchlist->currentText();
  {
    const QSignalBlocker quiet(m_watchlist);
    m_watchlist->clear();
    m_watchlist->addItems(names);
    const qsizetype keep = names.indexOf(chosen);
    m_watchlist->setCurrentIndex(static_cast<int>(keep >= 0 ? keep : names.indexOf(current)));
  }
  refreshWatchlistFilter();
}

void MarketScanWindow::refreshWatchlistFilter() {
  if (!m_onlyWatchlist->isChecked() || !m_watchlistCodes) {
    m_filter->setCodes(std::nullopt);
    return;
  }
  const std::vector<std::string> codes = m_watchlistCodes(m_watchlist->currentText());
  m_filter->setCodes(std::set<std::string>(codes.begin(), codes.end()));
}

void MarketScanWindow::present() {
  QWindow* ownerWindow = parentWidget() ? parentWidget()->window()->windowHandle() : nullptr;
  if (windowHandle() && windowHandle()->transientParent() != ownerWindow) {
    // The owner's transient again: the hint is written when the window is mapped. The initial
    // state that stepAside() left in the hints is rewritten only by a change from minimised, so
    // the window goes through it (also when the window manager has restored it meanwhile).
    hide();
    windowHandle()->setTransientParent(ownerWindow);
    setWindowState(windowState() | Qt::WindowMinimized);
  }
  showNormal();
  raise();
  activateWindow();
}

void MarketScanWindow::stepAside() {
  // Minimised as it is, a transient of the main window takes the main window with it (openbox
  // iconifies the whole transient chain). Minimised as a window of the program's group alone, it
  // leaves the main window on the screen; present() makes it the owner's transient again, also
  // when the window manager brings it back (changeEvent).
  if (!windowHandle()) return;
  hide();
  windowHandle()->setTransientParent(nullptr);
  showMinimized();
}

// Members are destroyed in reverse order of declaration, so without the explicit reset the buffer
// and its mutex would go before m_scan.
MarketScanWindow::~MarketScanWindow() {
  // The workers end before the rows they would hand over go.
  m_scan.reset();
}

void MarketScanWindow::startScan(const std::string& quoteDir, const quotes::CodeTable& codes,
                                 int kn) {
  m_scan.reset();  // cancels a running scan and waits for its workers
  m_dir = quoteDir;
  m_codes = &codes;
  m_kn = kn;
  m_changed.clear();
  m_due.clear();
  m_quiet->stop();
  m_completeAt.reset();
  m_wholeScanned = false;
  m_rescanned = 0;
  if (m_following) m_watch->watch(quoteDir);
  m_model->clear();
  launch(session::listedQuoteFiles(quoteDir), false);
  m_status->setText(QStringLiteral("正在扫描 %1 个文件…").arg(m_scan->total()));
}

void MarketScanWindow::launch(const std::vector<std::string>& fileNames, bool rescan) {
  m_scan.reset();
  const unsigned generation = ++m_generation;
  {
    const std::lock_guard lock(m_arrivedMutex);
    m_arrived.clear();
  }
  m_finished = false;
  m_rescanning = rescan;

  session::ScanOptions options;
  options.kn = m_kn;
  m_scan = std::make_unique<session::MarketScan>(m_dir, fileNames, *m_codes, options);
  m_progress->setRange(0, int(m_scan->total()));
  m_progress->setValue(0);
  m_cancel->setEnabled(true);

  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  session::ScanCallbacks callbacks;
  callbacks.onRow = [this](std::size_t, const session::ScanRow& row) {
    const std::lock_guard lock(m_arrivedMutex);
    m_arrived.push_back(row);
  };
  callbacks.onFinished = [this, generation, clock](const session::ScanSummary& summary) {
    const qint64 elapsedMs = clock->elapsed();
    // Runs on the window's thread; dropped when the window has gone meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, generation, summary, elapsedMs] {
          if (generation == m_generation) finishScan(summary, elapsedMs);
        },
        Qt::QueuedConnection);
  };
  m_arrivals->start();
  m_scan->start(std::move(callbacks));
}

void MarketScanWindow::setFollowing(bool following) {
  if (following == m_following) return;
  m_following = following;
  m_changed.clear();
  m_due.clear();
  m_quiet->stop();
  if (!following) {
    m_watch->stop();
    return;
  }
  if (m_dir.empty() || !isVisible()) return;
  // What changed while it did not follow is not known: every file again.
  m_watch->watch(m_dir);
  takeChange({});
}

void MarketScanWindow::takeChange(const std::string& fileName) {
  const std::int64_t now = m_clock.elapsed();
  const bool wasQuiet = m_changed.empty() && m_due.empty();
  if (fileName.empty()) {
    for (const std::string& name : session::listedQuoteFiles(m_dir)) m_changed.touch(name, now);
    for (int row = 0; row < m_model->rowCount(); ++row)
      m_changed.touch(m_model->row(row).fileName, now);
  } else if (quotes::isListedQuoteFileName(fileName)) {
    m_changed.touch(fileName, now);
  } else {
    return;
  }
  if (!m_quiet->isActive()) {
    if (const std::optional<std::int64_t> due = m_changed.deadline())
      m_quiet->start(static_cast<int>(std::max<std::int64_t>(0, *due - now)));
  }
  // The line says so once, not for every notice of a directory being rewritten.
  if (m_finished && wasQuiet) showFollowStatus();
}

void MarketScanWindow::takeQuietChanges() {
  const std::int64_t now = m_clock.elapsed();
  for (std::string& name : m_changed.takeQuiet(now)) m_due.insert(std::move(name));
  if (const std::optional<std::int64_t> due = m_changed.deadline())
    m_quiet->start(static_cast<int>(std::max<std::int64_t>(0, *due - now)));
  if (m_finished && !m_due.empty()) startRescan();
}

void MarketScanWindow::startRescan() {
  std::vector<std::string> again;
  std::vector<std::string> gone;
  for (const std::string& name : m_due) {
    std::error_code ignored;
    // Links to regular files count, as the list has them.
    if (std::filesystem::is_regular_file(session::quoteFilePath(m_dir, name), ignored))
      again.push_back(name);
    else
      gone.push_back(name);
  }
  m_due.clear();
  m_model->removeFiles(gone);
  if (again.empty()) {
    showFollowStatus();
    return;
  }
  m_rescanned += again.size();
  launch(again, true);
  showFollowStatus();
}

QString MarketScanWindow::completeText() const {
  return m_completeAt ? QStringLiteral("表格完整于 %1")
                            .arg(m_completeAt->toString(QStringLiteral("HH:mm:ss")))
                      : QStringLiteral("表格尚未完整");
}

void MarketScanWindow::showFollowStatus() {
  if (!m_finished && m_rescanning) {
    m_status->setText(
        QStringLiteral("正在更新 %1 个改动的文件…（%2）").arg(m_scan->total()).arg(completeText()));
    return;
  }
  if (!m_finished) return;  // the scan of every file says how far it is
  if (!m_changed.empty() || !m_due.empty()) {
    m_status->setText(QStringLiteral("文件有改动，写完后更新…（%1）").arg(completeText()));
    return;
  }
  if (m_wholeScanned) m_completeAt = QDateTime::currentDateTime();
  m_status->setText(
      QStringLiteral("已重新扫描 %1 个改动的文件；%2").arg(m_rescanned).arg(completeText()));
  m_rescanned = 0;
}

int MarketScanWindow::fitColumnsToTheirTexts() {
  QHeaderView* header = m_table->horizontalHeader();
  const QFontMetrics cells = m_table->fontMetrics();
  const QFontMetrics heads = header->fontMetrics();
  // Room for the cell's margins and, in the header, the sort arrow.
  const int padding = heads.height() + 4;
  int total = 0;
  for (int column = 0; column < MarketScanModel::kFailureColumn; ++column) {
    const QString head = m_model->headerData(column, Qt::Horizontal).toString();
    header->resizeSection(column, std::max(heads.horizontalAdvance(head),
                                           cells.horizontalAdvance(widestText(column))) +
                                      padding);
    total += header->sectionSize(column);
  }
  return total;
}

void MarketScanWindow::cancelScan() {
  // Only requests the stop. m_finished stays false and the timer keeps running until finishScan
  // handles the end.
  if (m_scan && !m_finished) m_scan->cancel();
}

void MarketScanWindow::takeArrivedRows() {
  std::vector<session::ScanRow> rows;
  {
    const std::lock_guard lock(m_arrivedMutex);
    rows.swap(m_arrived);
  }
  m_model->put(std::move(rows));
}

void MarketScanWindow::showProgress() {
  if (m_scan) m_progress->setValue(int(m_scan->done()));
}

void MarketScanWindow::finishScan(const session::ScanSummary& summary, qint64 elapsedMs) {
  takeArrivedRows();
  showProgress();
  m_arrivals->stop();
  m_finished = true;
  m_cancel->setEnabled(false);
  const bool rescan = m_rescanning;
  m_rescanning = false;
  if (summary.cancelled) {
    // The rows not made stay as they were: the table is not complete until the next scan.
    m_completeAt.reset();
    m_wholeScanned = false;
    m_changed.clear();
    m_due.clear();
    m_quiet->stop();
    m_status->setText(
        QStringLiteral("已取消：扫描了 %1 / %2 个文件").arg(summary.done).arg(summary.total));
    emit scanFinished();
    return;
  }
  if (!rescan) m_wholeScanned = true;
  if (!m_due.empty()) {
    startRescan();
  } else if (!rescan && m_changed.empty()) {
    m_completeAt = QDateTime::currentDateTime();
    m_status->setText(QStringLiteral("扫描完成：%1 个文件，用时 %2 秒；%3")
                          .arg(summary.done)
                          .arg(double(elapsedMs) / 1000.0, 0, 'f', 2)
                          .arg(completeText()));
  } else {
    showFollowStatus();
  }
  emit scanFinished();
}

void MarketScanWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  // Brought back by the window manager (its window list, a key): in front of the owner again,
  // once the state change has been handled. present() does nothing more for a window that is
  // already the owner's transient.
  if (change->oldState().testFlag(Qt::WindowMinimized) && !isMinimized() && isVisible())
    QMetaObject::invokeMethod(this, &MarketScanWindow::present, Qt::QueuedConnection);
}

void MarketScanWindow::closeEvent(QCloseEvent* event) {
  cancelScan();
  // Closed, it follows nothing: the next opening scans every file again.
  m_watch->stop();
  m_quiet->stop();
  m_changed.clear();
  m_due.clear();
  QWidget::closeEvent(event);
}

}  // namespace app
