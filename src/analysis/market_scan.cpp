/*
 * Scans quote files on a pool of threads and turns each into one row of values taken from its
 * newest bars, with caption, verdict and percent change. namedScanRow fills the names before any
 * file is read; scanQuoteFile then loads the file, builds bars of another period if asked, and
 * reads the values off a freshly rebuilt window. MarketScan's workers draw file indexes from a
 * shared counter and store each result under its index, running the callbacks one at a time. The
 * order of calls is construct, start, wait; scanMarket wraps these in one blocking call.
 */
#include "analysis/market_scan.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "analysis/caption.h"
#include "analysis/chart_view.h"
#include "analysis/window_table.h"
#include "base/cpu_count.h"
#include "base/number_format.h"
#include "base/number_reading.h"
#include "quotes/quote_file.h"
#include "quotes/quote_list.h"

namespace analysis {
namespace {

// The change of the caption bar's close against the bar before, in percent.
base::Cell changePercent(const base::Cell& close, const base::Cell& previous) {
  // Empty rather than infinite when the previous close is 0. From 10 to 11 gives (1.1 - 1) * 100,
  // about 10.
  if (!close || !previous || *previous == 0) return std::nullopt;
  return (*close / *previous - 1.0) * 100.0;
}

}  // namespace

std::vector<std::string> listedQuoteFiles(const std::string& quoteDir) {
  std::error_code ignored;
  return listedQuoteFiles(quoteDir, ignored);
}

std::vector<std::string> listedQuoteFiles(const std::string& quoteDir, std::error_code& error) {
  // The list's own rule for which names it shows; their numbers do not matter here.
  const quotes::CodeTable noCodes;
  quotes::QuoteListNumbering numbering(noCodes);
  std::vector<std::string> names;
  quotes::QuoteFileNames found(quoteDir);
  while (std::optional<std::string> name = found.next()) {
    if (numbering.addName(*name)) names.push_back(std::move(*name));
  }
  // Read only after the loop, so it covers the whole listing; names found before an error are
  // still returned.
  error = std::error_code(found.error(), std::generic_category());
  std::sort(names.begin(), names.end());
  return names;
}

std::string quoteFilePath(const std::string& quoteDir, const std::string& fileName) {
  std::string path = quoteDir;
  if (path.empty() || path.back() != '/') path += '/';
  return path += fileName;
}

ScanRow namedScanRow(const quotes::CodeTable& codes, const std::string& fileName) {
  ScanRow row;
  row.fileName = fileName;
  quotes::FileNames names = quotes::namesOfFile(codes, fileName);
  row.code = std::move(names.code);
  row.name = std::move(names.displayText);
  row.shownName = std::move(names.name);
  // Row 0 means no match, so stockName and pinyin then stay as they were.
  if (const std::size_t found = codes.findRow(base::readNumberOr0(row.code)); found != 0) {
    row.stockName = codes.cell(quotes::kName, found);
    row.pinyin = codes.cell(quotes::kUnusedField, found);
  }
  return row;
}

// `row` must already hold its names. `storage` is lent to the loader, and every return hands the
// series back so that its memory serves the next file; after an exception it may be left
// moved-from.
void scanQuoteFile(const std::string& quoteDir, int kn, quotes::PriceSeries& storage, ScanRow& row,
                   std::optional<BuiltPeriod> period) {
  const std::string path = quoteFilePath(quoteDir, row.fileName);
  quotes::LoadResult load = quotes::loadQuoteFile(path, std::move(storage));
  if (!load.ok()) {
    row.failure = load.reason();
    storage = std::move(load.value().series);
    return;
  }
  std::optional<PeriodBars> built;
  if (period) {
    base::Result<PeriodBars> made = periodBarsOfFile(load.value().series, *period);
    if (!made.ok()) {
      row.failure = path + " " + made.reason();
      storage = std::move(load.value().series);
      return;
    }
    built = std::move(made).value();
  }
  // May refer into `load`, so `storage` takes that series back only once the window has been built
  // from it.
  const quotes::PriceSeries& series = built ? built->series : load.value().series;

  // The window after loading this file, freshly started: the view reset, the window length,
  // the window table with its caption and verdict.
  ChartView view;
  // Comes first, so that it cannot undo the settings made below.
  resetView(view);
  view.kn = kn;
  view.viewShift = 0;
  if (period) view.periodName = periodName(*period);
  rebuildWindow(view, series, row.name);

  // The caption's values, each in the status bar's number form.
  const Caption& caption = view.caption;
  const WindowTable& table = view.windowTable;
  // With no view shift, row r holds bar N - kn + r: for kn = 144, row 144 is the newest bar N and
  // row 143 the one before.
  const auto newest = static_cast<std::size_t>(kn);
  row.period = caption.period;
  if (caption.bar) {
    row.date = formatDateCell(caption.bar->date);
    row.close = formatValueCell(caption.bar->close);
    if (caption.bar->volume) row.volume = formatValueCell(*caption.bar->volume);
  }
  row.dateValue = table(quotes::kDate, newest);
  row.closeValue = table(quotes::kClose, newest);
  // A window of one row has no bar before, and newest - 1 would wrap around.
  if (newest > 0)
    row.changeValue = changePercent(row.closeValue, table(quotes::kClose, newest - 1));
  if (row.changeValue) row.change = base::formatFixed(*row.changeValue, 2);
  row.volumeValue = table(kWindowVolume, newest);
  row.signal = caption.verdict;
  if (caption.flags) row.pattern = caption.flags->pattern();
  // Counts the file's own bars, even when the window was made from built ones.
  row.barsRead = load.value().series.rows();
  row.linesSkipped = load.value().report.skipped;

  storage = std::move(load.value().series);
}

MarketScan::MarketScan(std::string quoteDir, const std::vector<std::string>& fileNames,
                       const quotes::CodeTable& codes, ScanOptions options)
    : m_quoteDir(std::move(quoteDir)), m_kn(options.kn), m_period(options.period) {
  m_named.reserve(fileNames.size());
  for (const std::string& name : fileNames) m_named.push_back(namedScanRow(codes, name));
  m_rows.resize(m_named.size());
  // No more workers than files, and at least one, which reports the end of an empty scan.
  const std::size_t wanted =
      std::max(options.threads != 0 ? options.threads : base::usableCpuCount(), 1u);
  // With 8 wanted, 3 files get 3 workers and an empty list gets 1.
  m_threadCount = static_cast<unsigned>(std::min(wanted, std::max<std::size_t>(total(), 1)));
}

// The workers use this object through `this`, so they must be joined before its members go.
MarketScan::~MarketScan() {
  cancel();
  wait();
}

void MarketScan::start(ScanCallbacks callbacks) {
  if (m_started) return;
  m_started = true;
  m_callbacks = std::move(callbacks);
  // Set to the full count before the first thread exists; otherwise an early worker could take
  // itself for the last one.
  m_running.store(m_threadCount);
  m_workers.reserve(m_threadCount);
  for (unsigned k = 0; k < m_threadCount; ++k) m_workers.emplace_back([this] { work(); });
}

// The flag is looked at between files only: a file already begun is still finished and reported.
void MarketScan::cancel() { m_stop.store(true, std::memory_order_release); }

// Can be called again, as joined threads are skipped, but not from a callback: that runs on a
// worker, which would be joining itself.
void MarketScan::wait() {
  for (std::thread& worker : m_workers) {
    if (worker.joinable()) worker.join();
  }
}

void MarketScan::work() {
  // Each worker loads into its own series, whose memory serves all its files.
  quotes::PriceSeries storage;
  while (!m_stop.load(std::memory_order_acquire)) {
    // Gives each index to one worker only. Relaxed order is enough, because the names were filled
    // in before the threads started.
    const std::size_t index = m_next.fetch_add(1, std::memory_order_relaxed);
    if (index >= total()) break;
    ScanRow row = m_named[index];
    try {
      scanQuoteFile(m_quoteDir, m_kn, storage, row, m_period);
    } catch (const std::exception& error) {
      // Out of memory on one file: that file has no row, the others still do.
      row = m_named[index];
      row.failure = quoteFilePath(m_quoteDir, row.fileName) + " 无法读取: " + error.what();
      // The failed call may have moved the series away, so the next file starts with a new one.
      storage = quotes::PriceSeries();
    }
    report(index, std::move(row));
  }
  // Only the last worker to leave sees 1, so onFinished runs once, after every row is reported.
  // The summary's last value is true if a cancel left files unscanned.
  if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const std::lock_guard lock(m_reportMutex);
    if (m_callbacks.onFinished) {
      m_callbacks.onFinished(ScanSummary{total(), done(), done() < total()});
    }
    m_finished.store(true, std::memory_order_release);
  }
}

// Rows arrive in order of completion, hence the index. onRow runs under the lock, so a slow
// callback holds up the other workers' reports.
void MarketScan::report(std::size_t index, ScanRow row) {
  const std::lock_guard lock(m_reportMutex);
  m_rows[index] = std::move(row);
  m_done.fetch_add(1, std::memory_order_acq_rel);
  if (m_callbacks.onRow) m_callbacks.onRow(index, *m_rows[index]);
}

std::vector<ScanRow> scanMarket(const std::string& quoteDir,
                                const std::vector<std::string>& fileNames,
                                const quotes::CodeTable& codes, ScanOptions options) {
  MarketScan scan(quoteDir, fileNames, codes, options);
  scan.start();
  scan.wait();
  std::vector<ScanRow> rows;
  rows.reserve(scan.total());
  // Nothing cancels this scan, so after wait each slot is filled, in the order of `fileNames`;
  // failed files have their row too, with `failure` set.
  for (const std::optional<ScanRow>& row : scan.rows()) rows.push_back(row.value_or(ScanRow{}));
  return rows;
}

}  // namespace analysis
