#include "session/market_scan.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "analysis/caption.h"
#include "analysis/chart_view.h"
#include "analysis/navigation.h"
#include "analysis/period_bars.h"
#include "analysis/trend_signal.h"
#include "analysis/window_table.h"
#include "base/cpu_count.h"
#include "base/number_format.h"
#include "base/number_reading.h"
#include "quotes/quote_file.h"
#include "quotes/quote_list.h"

namespace session {
namespace {

// The row `row` was made as by namedScanRow: its names, nothing of a scan.
ScanRow namesOfRow(const ScanRow& row) {
  ScanRow named;
  named.fileName = row.fileName;
  named.code = row.code;
  named.name = row.name;
  named.shownName = row.shownName;
  named.stockName = row.stockName;
  named.pinyin = row.pinyin;
  return named;
}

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

void scanQuoteFile(ChartSession& session, ScanRow& row, bool weeklySignal) {
  // The names were made with the row, from the code table as it was when the scan began.
  session.setCurrentFile(NamedFile{row.fileName, {row.code, row.shownName, row.name}, {}});
  const Change loaded = session.load();
  if (loaded.failed()) {
    row.failure = loaded.failure;
    return;
  }

  // The verdict of the same window in 周线, for a daily file shown on its own bars: from the
  // newest weeks its flags read, and from those of the whole window only when it is the verdict
  // of an earlier row.
  if (weeklySignal && !session.shownPeriod() &&
      analysis::periodApplies(analysis::BuiltPeriod::Week, session.filePeriod())) {
    const quotes::PriceSeries& days = session.fileSeries();
    const int kn = *session.view().kn;
    std::optional<std::string> own =
        analysis::ownVerdictOfNewestBar(analysis::buildNewestPeriodBars(
            days, analysis::BuiltPeriod::Week, analysis::kNewestFlagsBars));
    const auto windowWeeks =
        static_cast<std::size_t>(kn) + static_cast<std::size_t>(analysis::kTrendFitLength);
    row.weeklySignal =
        own ? std::move(*own)
            : analysis::verdictOfNewestBar(
                  analysis::buildNewestPeriodBars(days, analysis::BuiltPeriod::Week, windowWeeks),
                  kn);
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
    : m_quoteDir(std::move(quoteDir)),
      m_kn(options.kn),
      m_period(options.period),
      m_weeklySignals(options.weeklySignals) {
  m_rows.reserve(fileNames.size());
  for (const std::string& name : fileNames) m_rows.push_back(namedScanRow(codes, name));
  m_made.assign(m_rows.size(), 0);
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
    ScanRow& row = m_rows[index];
    try {
      scanQuoteFile(session, row, m_weeklySignals);
    } catch (const std::exception& error) {
      // Out of memory on one file: that file has no row, the others still do.
      row = namesOfRow(row);
      row.failure = quoteFilePath(m_quoteDir, row.fileName) + " 无法读取: " + error.what();
      session = scanSession(m_quoteDir, m_kn, m_period);
    }
    report(index);
  }
  if (m_running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const std::lock_guard lock(m_reportMutex);
    if (m_callbacks.onFinished) {
      m_callbacks.onFinished(ScanSummary{total(), done(), done() < total()});
    }
    m_finished.store(true, std::memory_order_release);
  }
}

void MarketScan::report(std::size_t index) {
  m_made[index] = 1;
  // Without a row callback there is nothing to keep apart: the workers' rows are their own.
  if (!m_callbacks.onRow) {
    m_done.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  const std::lock_guard lock(m_reportMutex);
  m_done.fetch_add(1, std::memory_order_acq_rel);
  m_callbacks.onRow(index, m_rows[index]);
}

std::vector<ScanRow> MarketScan::takeRows() {
  for (std::size_t k = 0; k < m_rows.size(); ++k) {
    if (m_made[k] == 0) m_rows[k] = ScanRow{};
  }
  m_made.clear();
  return std::move(m_rows);
}

std::vector<ScanRow> scanMarket(const std::string& quoteDir,
                                const std::vector<std::string>& fileNames,
                                const quotes::CodeTable& codes, ScanOptions options) {
  MarketScan scan(quoteDir, fileNames, codes, options);
  scan.start();
  scan.wait();
  return scan.takeRows();
}

}  // namespace session
