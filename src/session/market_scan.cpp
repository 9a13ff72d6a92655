#include "session/market_scan.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "analysis/caption.h"
#include "analysis/chart_view.h"
#include "analysis/navigation.h"
#include "analysis/window_table.h"
#include "base/cpu_count.h"
#include "base/number_format.h"
#include "base/number_reading.h"
#include "quotes/quote_file.h"
#include "quotes/quote_list.h"

namespace session {
namespace {

// The change of the caption bar's close against the bar before, in percent.
base::Cell changePercent(const base::Cell& close, const base::Cell& previous) {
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
  if (const std::size_t found = codes.findRow(base::readNumberOr0(row.code)); found != 0) {
    row.stockName = codes.cell(quotes::kName, found);
    row.pinyin = codes.cell(quotes::kUnusedField, found);
  }
  return row;
}

ChartSession scanSession(const std::string& quoteDir, int kn,
                         std::optional<analysis::BuiltPeriod> period) {
  ChartSession session(SessionOptions{.bands = false, .freshView = true});
  session.setQuoteDir(quoteFilePath(quoteDir, ""));
  session.setOpeningView(kn, 0);
  session.setPeriod(period);
  return session;
}

void scanQuoteFile(ChartSession& session, ScanRow& row) {
  // The names were made with the row, from the code table as it was when the scan began.
  session.setCurrentFile(NamedFile{row.fileName, {row.code, row.shownName, row.name}, {}});
  const Change loaded = session.load();
  if (loaded.failed()) {
    row.failure = loaded.failure;
    return;
  }

  // The caption's values, each in the status bar's number form.
  const analysis::ChartView& view = session.view();
  const analysis::Caption& caption = view.caption;
  const analysis::WindowTable& table = view.windowTable;
  const auto newest = static_cast<std::size_t>(*view.kn);
  row.period = caption.period;
  if (caption.bar) {
    row.date = analysis::formatDateCell(caption.bar->date);
    row.close = analysis::formatValueCell(caption.bar->close);
    if (caption.bar->volume) row.volume = analysis::formatValueCell(*caption.bar->volume);
  }
  row.dateValue = table(quotes::kDate, newest);
  row.closeValue = table(quotes::kClose, newest);
  if (newest > 0)
    row.changeValue = changePercent(row.closeValue, table(quotes::kClose, newest - 1));
  if (row.changeValue) row.change = base::formatFixed(*row.changeValue, 2);
  row.volumeValue = table(analysis::kWindowVolume, newest);
  row.signal = caption.verdict;
  if (caption.flags) row.pattern = caption.flags->pattern();
  row.barsRead = session.fileSeries().rows();
  row.linesSkipped = session.loadReport().skipped;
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
  m_threadCount = static_cast<unsigned>(std::min(wanted, std::max<std::size_t>(total(), 1)));
}

MarketScan::~MarketScan() {
  cancel();
  wait();
}

void MarketScan::start(ScanCallbacks callbacks) {
  if (m_started) return;
  m_started = true;
  m_callbacks = std::move(callbacks);
  m_running.store(m_threadCount);
  m_workers.reserve(m_threadCount);
  for (unsigned k = 0; k < m_threadCount; ++k) m_workers.emplace_back([this] { work(); });
}

void MarketScan::cancel() { m_stop.store(true, std::memory_order_release); }

void MarketScan::wait() {
  for (std::thread& worker : m_workers) {
    if (worker.joinable()) worker.join();
  }
}

void MarketScan::work() {
  // Each worker opens the files in its own session, whose series memory serves all its files.
  ChartSession session = scanSession(m_quoteDir, m_kn, m_period);
  while (!m_stop.load(std::memory_order_acquire)) {
    const std::size_t index = m_next.fetch_add(1, std::memory_order_relaxed);
    if (index >= total()) break;
    ScanRow row = m_named[index];
    try {
      scanQuoteFile(session, row);
    } catch (const std::exception& error) {
      // Out of memory on one file: that file has no row, the others still do.
      row = m_named[index];
      row.failure = quoteFilePath(m_quoteDir, row.fileName) + " 无法读取: " + error.what();
      session = scanSession(m_quoteDir, m_kn, m_period);
    }
    report(index, std::move(row));
  }
  if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const std::lock_guard lock(m_reportMutex);
    if (m_callbacks.onFinished) {
      m_callbacks.onFinished(ScanSummary{total(), done(), done() < total()});
    }
    m_finished.store(true, std::memory_order_release);
  }
}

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
  for (const std::optional<ScanRow>& row : scan.rows()) rows.push_back(row.value_or(ScanRow{}));
  return rows;
}

}  // namespace session
