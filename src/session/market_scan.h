#pragma once

// The market scan: for every quote file of a directory, the verdict and the caption bar the
// window shows right after loading that file, computed on worker threads.
//
// Each row is made by the window's own session (session::ChartSession: the load, the view
// reset, the window length, the window table with its caption and verdict), each file on a
// fresh view as in a freshly started window, and its texts are the values of the window's
// Caption in the status panels' number forms. So a row always says what the window would say
// for that file.
//
// Usage (a window that shows the rows as they arrive):
//
//   auto scan = std::make_unique<session::MarketScan>(
//       quoteDir, session::listedQuoteFiles(quoteDir), codeTable, session::ScanOptions{});
//   scan->start({
//       .onRow = [](std::size_t index, const session::ScanRow& row) {
//         // on a worker thread: copy the row and post it to the window's thread
//       },
//       .onFinished = [](const session::ScanSummary& summary) {
//         // on a worker thread, once, after the last row: post "done" (or "cancelled")
//       }});
//   ...
//   scan->cancel();  // e.g. when the window closes; the workers stop between two files
//   scan.reset();    // the destructor cancels and waits for the workers
//
// Without a window: session::scanMarket(quoteDir, names, codeTable, options) returns every
// row in the order of `names`.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/navigation.h"
#include "analysis/period_bars.h"
#include "base/cell.h"
#include "quotes/code_table.h"
#include "quotes/price_series.h"
#include "session/chart_session.h"

namespace session {

// One quote file as the window shows it after loading it. Texts are those of the status
// panels (without their labels, made from the caption's values); the values beside them are the
// same cells as numbers, for sorting, empty where the text is empty.
struct ScanRow {
  std::string fileName;  // "600000.txt"
  std::string code;      // the file name before its first "." ("600000")
  std::string name;  // CODENAME: "600000 示例股份", "999999 上证指数", or the bare file name
  // The name `name` shows after the code (quotes::FileNames::name): "示例股份", "上证指数";
  // empty when the file is shown by its bare name.
  std::string shownName;
  // The code table's row for the code (the one CODENAME names), for a filter by name or
  // initials: its Name column and the column beside it (the pinyin initials, "SLYH"); empty
  // when the table has no such row.
  std::string stockName;
  std::string pinyin;

  // Everything below is empty (0 for the counts) when the file could not be read.
  std::string period;    // panel 10: "日线", "5分钟" ...; empty when not recognised
  std::string date;      // panel 3: the caption bar's date (row KN of the window table)
  base::Cell dateValue;  // days since 1899-12-30, with the time of day as a fraction
  std::string close;     // panel 7's number
  base::Cell closeValue;
  std::string change;      // close of row KN against row KN - 1 in percent, two decimals ("-1.25")
  base::Cell changeValue;  // empty when either close is empty or the earlier one is 0
  std::string volume;      // panel 8's number
  base::Cell volumeValue;
  std::string signal;  // panel 9, the verdict of row KN: "趋势买强 BUY" ...; empty when none
  // For a daily file scanned on its own bars: the verdict the window shows for it in 周线 (its
  // weekly bars, the same window length); empty for other files and when there is none.
  std::string weeklySignal;
  std::string pattern;           // the four trend flags of row KN, "1100"; empty when it has none
  std::size_t barsRead = 0;      // rows of the loaded series
  std::size_t linesSkipped = 0;  // lines of the file that gave no row

  // Why the file could not be read, as the window's message says it; empty when it was read.
  std::string failure;
  bool read() const { return failure.empty(); }

  friend bool operator==(const ScanRow&, const ScanRow&) = default;
};

struct ScanOptions {
  int kn = analysis::kDefaultWindowLength;  // the window length: one of kWindowLengths
  unsigned threads = 0;  // worker threads; 0: one per usable CPU (base::usableCpuCount)
  // Bars of this period in place of each file's own (analysis::periodBarsOfFile); a file it
  // does not apply to gives the reason in its row's failure.
  std::optional<analysis::BuiltPeriod> period;
  // Whether a daily file's row also gets its weekly verdict (ScanRow::weeklySignal).
  bool weeklySignals = true;
};

// The quote files of `quoteDir` that the quote file list shows (regular files named
// "*.txt" of ten characters), sorted by name (byte order).
std::vector<std::string> listedQuoteFiles(const std::string& quoteDir);
// The same, with `error` set to why the directory could not be opened or read to its end
// (cleared when it was).
std::vector<std::string> listedQuoteFiles(const std::string& quoteDir, std::error_code& error);

// The path the window's loader reads for `fileName`: `quoteDir` with "/" added unless it ends
// with one, then the file name.
std::string quoteFilePath(const std::string& quoteDir, const std::string& fileName);

// A row with only its names: file name, the file's names (quotes::namesOfFile) and the code
// table's row for the code.
ScanRow namedScanRow(const quotes::CodeTable& codes, const std::string& fileName);

// A session for scanQuoteFile: files of `quoteDir` (the directory quoteFilePath reads them
// from) opened with window length `kn` and the bars of `period` when one is given, each on a
// fresh view and without bands.
ChartSession scanSession(const std::string& quoteDir, int kn,
                         std::optional<analysis::BuiltPeriod> period = std::nullopt);

// Fills the rest of `row` (made by namedScanRow): opens row.fileName in `session` (made by
// scanSession; its series memory is kept for the next call) as the window does (barsRead still
// counts the file's own bars with a period); without a period, a daily file's weekly verdict too
// unless `weeklySignal` is false. A file that cannot be read, or that the period does not apply
// to, gives its reason in row.failure.
void scanQuoteFile(ChartSession& session, ScanRow& row, bool weeklySignal = true);

struct ScanSummary {
  std::size_t total = 0;   // files asked for
  std::size_t done = 0;    // rows made
  bool cancelled = false;  // stopped by cancel() before every row was made
};

struct ScanCallbacks {
  // Called once per row, on the worker thread that made it, as soon as it is made; calls never
  // overlap (they are made one at a time), but come from several threads and in no fixed
  // order. `row` is valid only during the call. It may call cancel(); it must not call wait()
  // or destroy the scan.
  std::function<void(std::size_t index, const ScanRow& row)> onRow;
  // Called once, on the last worker thread to stop, after every onRow call; the same rules.
  std::function<void(const ScanSummary& summary)> onFinished;
};

// A scan of the files `fileNames` of `quoteDir` on worker threads, each reusing its own
// series memory between its loads. Rows are kept by their index in `fileNames`.
class MarketScan {
 public:
  // The names are taken from `codes` here, on the caller's thread: the table is not
  // read afterwards and may change or go while the scan runs.
  MarketScan(std::string quoteDir, const std::vector<std::string>& fileNames,
             const quotes::CodeTable& codes, ScanOptions options = {});
  // Cancels and waits for the workers.
  ~MarketScan();
  MarketScan(const MarketScan&) = delete;
  MarketScan& operator=(const MarketScan&) = delete;

  // Starts the workers; a second call does nothing.
  void start(ScanCallbacks callbacks = {});
  // Asks the workers to stop: each ends after the file it is reading. Any thread, any time.
  void cancel();
  // Blocks until every worker has ended (returns at once when never started).
  void wait();

  std::size_t total() const { return m_rows.size(); }
  // Rows made so far (the progress count); any thread.
  std::size_t done() const { return m_done.load(std::memory_order_acquire); }
  // True once the workers have ended (onFinished has returned).
  bool finished() const { return m_finished.load(std::memory_order_acquire); }
  // True when the scan stopped before all rows were made.
  bool cancelled() const { return finished() && done() < total(); }
  unsigned threadCount() const { return m_threadCount; }

  // Row `index` once made, or nullptr when it was not (cancelled). Read it only after wait().
  const ScanRow* row(std::size_t index) const {
    return m_made[index] != 0 ? &m_rows[index] : nullptr;
  }
  // Every row by index, moved out of the scan, a row not made empty (ScanRow{}). Only after
  // wait(); the scan holds no rows afterwards.
  std::vector<ScanRow> takeRows();

 private:
  void work();
  void report(std::size_t index);

  std::string m_quoteDir;
  int m_kn;
  std::optional<analysis::BuiltPeriod> m_period;
  bool m_weeklySignals;
  unsigned m_threadCount;
  ScanCallbacks m_callbacks;

  // Row k starts as namedScanRow of file k and is filled in place by the one worker that takes
  // file k; m_made[k] is set once it is complete. Each worker writes only its own elements.
  std::vector<ScanRow> m_rows;
  std::vector<unsigned char> m_made;
  std::atomic<std::size_t> m_next{0};
  std::atomic<std::size_t> m_done{0};
  std::atomic<bool> m_stop{false};
  std::atomic<unsigned> m_running{0};
  std::atomic<bool> m_finished{false};
  std::mutex m_reportMutex;  // one callback at a time; not taken without an onRow callback
  std::vector<std::thread> m_workers;
  bool m_started = false;
};

// Scans every file of `fileNames` and waits: the rows in the order of `fileNames`.
std::vector<ScanRow> scanMarket(const std::string& quoteDir,
                                const std::vector<std::string>& fileNames,
                                const quotes::CodeTable& codes, ScanOptions options = {});

}  // namespace session
