#include "session/market_scan.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/status_panels.h"
#include "analysis/trend_signal.h"
#include "base/cpu_count.h"
#include "quotes/code_table.h"
#include "session/chart_session.h"
#include "support/quote_text.h"
#include "support/temp_dir.h"

namespace session {
using namespace analysis;  // NOLINT(google-build-using-namespace)
namespace {

using testing_support::numberText;
using testing_support::QuoteBar;
using testing_support::TempDir;

// A header line and `count` bars whose closes swing on a slow wave around 20, so that the
// verdicts of different files and different lengths differ. `dateAt(i)` is bar i's date.
template <class DateAt>
std::string wavyBars(std::size_t count, double phase, DateAt dateAt) {
  const auto barAt = [&](std::size_t i) {
    const double close =
        std::round((20.0 + 5.0 * std::sin(phase + static_cast<double>(i) / 37.0)) * 100) / 100;
    return QuoteBar{dateAt(i),
                    numberText(close - 0.1),
                    numberText(close + 0.3),
                    numberText(close - 0.3),
                    numberText(close),
                    std::to_string(5000 + 7 * i)};
  };
  return testing_support::quoteHeader() + testing_support::quoteLines(count, barAt);
}

std::string dailyWavyBars(std::size_t count, double phase) {
  return wavyBars(count, phase, [](std::size_t i) {
    return testing_support::dateText(testing_support::kFirstDailyBar, static_cast<long>(i));
  });
}

std::string fiveMinuteWavyBars(std::size_t count, double phase) {
  const auto first = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} +
                     std::chrono::hours{9} + std::chrono::minutes{30};
  return wavyBars(count, phase, [&](std::size_t i) {
    return testing_support::minuteText(first, 5 * static_cast<long>(i));
  });
}

// Names for the files: row 0 is never matched, so a first record stands before the others.
quotes::CodeTable sampleCodes() {
  quotes::CodeTable codes;
  codes.reload(
      "1,首行不被查找\tSHBC\t1\t2\t3\t4\t5\t6\t7\t8\t9\r\n"
      "600000,示例银行\tSLYH\t1\t2\t3\t4\t5\t银行\t上海\t2024-06-30\t1999-11-10\r\n"
      "000001,平安示例\tPAYH\t1\t2\t3\t4\t5\t银行\t深圳\t2024-06-30\t1991-04-03\r\n");
  return codes;
}

// What the window's status bar shows after loading `fileName` from `dir` into a freshly
// started window with window length `kn`.
struct WindowShows {
  StatusPanels panels;
  std::string pattern;
  std::size_t bars = 0;
  std::size_t skipped = 0;
};

WindowShows windowAfterLoading(const std::string& dir, const std::string& fileName,
                               const quotes::CodeTable& codes, int kn) {
  WindowShows shows;
  ChartSession window(codes);
  window.setQuoteDir(dir + "/");
  window.setOpeningView(kn, 0);
  const Change opened = window.open(fileName);
  EXPECT_FALSE(opened.failed()) << opened.failure;
  if (opened.caption) {
    shows.panels.showCaption(*opened.caption);
    shows.panels.showVerdict(*opened.caption);
  }
  if (const std::optional<TrendFlags> flags = trendFlagsOfRow(window.view().windowTable, kn))
    shows.pattern = flags->pattern();
  shows.bars = window.fileSeries().rows();
  shows.skipped = window.loadReport().skipped;
  return shows;
}

struct AgreementCase {
  std::string fileName;
  std::string text;
  int kn;
  std::string period;  // what the bar period rules give for the file
  bool judged = true;  // row KN has a verdict: its fits and those 5 bars before it exist
};

TEST(MarketScan, ARowsNamesAreTheFilesNamesRecord) {
  quotes::CodeTable codes;
  codes.reload(
      "1,首行不被查找\tSHBC\t1\t2\t3\t4\t5\t6\t7\t8\t9\r\n"
      "600036,600000 招商\tZS\t1\t2\t3\t4\t5\t6\t7\t8\t9\r\n"
      "600000,示例 股份\tSLGF\t1\t2\t3\t4\t5\t6\t7\t8\t9\r\n");
  const struct {
    const char* fileName;
    const char* name;
    const char* shownName;
  } cases[] = {
      {"600036.txt", "600036 600000 招商", "600000 招商"},  // a name that begins like a code
      {"600000.txt", "600000 示例 股份", "示例 股份"},
      {"999999.txt", "999999 上证指数", "上证指数"},
      {"123456.txt", "123456.txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileName);
    const ScanRow row = namedScanRow(codes, c.fileName);
    const quotes::FileNames names = quotes::namesOfFile(codes, c.fileName);
    EXPECT_EQ(row.code, names.code);
    EXPECT_EQ(row.name, c.name);
    EXPECT_EQ(row.shownName, c.shownName);
  }
}

TEST(MarketScan, EveryRowShowsWhatTheWindowShowsForItsFile) {
  const std::vector<AgreementCase> cases = {
      {"600000.txt", dailyWavyBars(400, 0.0), 144, "日线"},
      {"000001.txt", fiveMinuteWavyBars(300, 2.0), 144, "5分钟"},
      {"999999.txt", dailyWavyBars(1200, 4.0), 89, "日线"},
      {"600036.txt", dailyWavyBars(700, 1.0), 987, "日线"},
      // Fewer bars than the window: no trend values, the caption still shows the newest bar.
      {"600010.txt", dailyWavyBars(50, 3.0), 144, "日线", false},
      // The newest bar needs fits at it and 5 bars before it: 149 bars at least.
      {"600020.txt", dailyWavyBars(148, 3.0), 144, "日线", false},
      {"600030.txt", dailyWavyBars(149, 3.0), 144, "日线", true},
      {"600040.txt", dailyWavyBars(148, 3.0), 89, "日线", false},
  };
  TempDir dir;
  for (const AgreementCase& c : cases) dir.file(c.fileName, c.text);
  const quotes::CodeTable codes = sampleCodes();

  for (const AgreementCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    // The directory without a trailing "/": the path still gets one.
    const std::vector<ScanRow> rows =
        scanMarket(dir.path().string(), {c.fileName}, codes, ScanOptions{c.kn, 1, std::nullopt});
    ASSERT_EQ(rows.size(), 1u);
    const ScanRow& row = rows[0];
    const WindowShows window = windowAfterLoading(dir.path().string(), c.fileName, codes, c.kn);

    EXPECT_TRUE(row.read()) << row.failure;
    EXPECT_EQ(row.fileName, c.fileName);
    EXPECT_EQ(row.code, c.fileName.substr(0, 6));
    EXPECT_EQ(row.name, window.panels.text(1));
    EXPECT_EQ(row.period, c.period);
    EXPECT_EQ(row.period, window.panels.text(10));
    EXPECT_EQ(row.date, window.panels.text(3));
    EXPECT_EQ("收盘: " + row.close, window.panels.text(7));
    EXPECT_EQ("成交量: " + row.volume, window.panels.text(8));
    EXPECT_EQ(row.signal, window.panels.text(9));
    EXPECT_EQ(row.signal.empty(), !c.judged);
    EXPECT_EQ(row.pattern.size(), c.judged ? 4u : 0u);
    EXPECT_EQ(row.pattern, window.pattern);
    EXPECT_EQ(row.barsRead, window.bars);
    EXPECT_EQ(row.linesSkipped, 1u) << "the header line";
    ASSERT_TRUE(row.closeValue && row.volumeValue && row.dateValue);
    EXPECT_EQ(numberText(*row.closeValue), row.close);
    EXPECT_EQ(numberText(*row.volumeValue), row.volume);
  }
}

// The verdict a freshly started window shows for the file in 周线.
std::string weeklyVerdictOf(const std::string& path, int kn) {
  const quotes::LoadResult load = quotes::loadQuoteFile(path);
  EXPECT_TRUE(load.ok()) << load.reason();
  ChartView view;
  resetView(view);
  view.kn = kn;
  view.periodName = periodName(BuiltPeriod::Week);
  rebuildWindow(view, buildPeriodBars(load.value().series, BuiltPeriod::Week), "");
  return view.caption.verdict;
}

TEST(MarketScan, ADailyFilesRowCarriesTheVerdictOfItsWeeklyBars) {
  std::string weekly = testing_support::quoteHeader();
  for (long k = 0; k < 400; ++k)
    weekly += testing_support::quoteLine(
                  {testing_support::dateText(std::chrono::year{2015} / 1 / 9, 7 * k), "10", "11",
                   "9", numberText(10 + double(k % 13) / 10), "100"}) +
              "\r\n";
  struct WeeklyCase {
    std::string fileName;
    std::string text;
    int kn;
    std::optional<BuiltPeriod> period;
    bool weeklyVerdict;  // the row has one
  };
  const std::vector<WeeklyCase> cases = {
      {"600000.txt", dailyWavyBars(1400, 0.0), 144, std::nullopt, true},
      {"600001.txt", dailyWavyBars(1400, 2.5), 144, std::nullopt, true},
      {"600002.txt", dailyWavyBars(1200, 1.0), 89, std::nullopt, true},
      // 115 weeks: too few for a verdict, whose fits take 144 bars and 5 more at any length.
      {"600003.txt", dailyWavyBars(800, 1.0), 89, std::nullopt, false},
      {"600004.txt", fiveMinuteWavyBars(3000, 1.0), 144, std::nullopt, false},
      {"600005.txt", weekly, 144, std::nullopt, false},  // already weekly
      // The row shows weeks already: no second weekly verdict.
      {"600006.txt", dailyWavyBars(1400, 0.0), 144, BuiltPeriod::Week, false},
      {"600007.txt", dailyWavyBars(1400, 0.0), 144, BuiltPeriod::Month, false},
  };
  TempDir dir;
  for (const WeeklyCase& c : cases) dir.file(c.fileName, c.text);
  std::set<std::string> verdicts;
  for (const WeeklyCase& c : cases) {
    SCOPED_TRACE(c.fileName);
    const std::vector<ScanRow> rows =
        scanMarket(dir.path().string(), {c.fileName}, {}, ScanOptions{c.kn, 1, c.period});
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].read()) << rows[0].failure;
    if (!c.period) {
      EXPECT_FALSE(rows[0].signal.empty()) << "the daily verdict";
    }
    if (!c.weeklyVerdict) {
      EXPECT_EQ(rows[0].weeklySignal, "");
      continue;
    }
    const std::string expected = weeklyVerdictOf(dir.path(c.fileName), c.kn);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(rows[0].weeklySignal, expected);
    verdicts.insert(rows[0].weeklySignal);
  }
  EXPECT_GE(verdicts.size(), 2u) << "the cases give different weekly verdicts";
}

TEST(MarketScan, RowsCarryTheNamesAndTheChangeAgainstTheBarBefore) {
  TempDir dir;
  // Closes ..., 12.5, 10 on the last two bars: -20 %.
  dir.file("600000.txt",
           testing_support::risingDailyBars(200) +
               testing_support::quoteLines({{"2019-07-20", "12", "13", "11", "12.5", "900"},
                                            {"2019-07-21", "12", "13", "9", "10", "1200"}}));
  // Closes 0 then 4: no change can be given.
  dir.file("000300.txt", testing_support::quoteLines({{"2024-01-02", "1", "1", "0", "0", "5"},
                                                      {"2024-01-03", "4", "4", "4", "4", "6"}}));
  dir.file("880001.txt", testing_support::risingDailyBars(3));
  const std::vector<ScanRow> rows = scanMarket(
      dir.path().string() + "/", {"600000.txt", "000300.txt", "880001.txt"}, sampleCodes());
  ASSERT_EQ(rows.size(), 3u);

  EXPECT_EQ(rows[0].name, "600000 示例银行");
  EXPECT_EQ(rows[0].stockName, "示例银行");
  EXPECT_EQ(rows[0].pinyin, "SLYH");
  EXPECT_EQ(rows[0].date, "2019-07-21");
  EXPECT_EQ(rows[0].close, "10");
  EXPECT_EQ(rows[0].volume, "1200");
  EXPECT_EQ(rows[0].change, "-20.00");
  ASSERT_TRUE(rows[0].changeValue);
  EXPECT_DOUBLE_EQ(*rows[0].changeValue, -20.0);
  EXPECT_EQ(rows[0].barsRead, 202u);

  EXPECT_EQ(rows[1].name, "000300 沪深300") << "the fixed index name";
  EXPECT_EQ(rows[1].stockName, "");
  EXPECT_EQ(rows[1].close, "4");
  EXPECT_EQ(rows[1].change, "");
  EXPECT_FALSE(rows[1].changeValue);
  EXPECT_EQ(rows[1].period, "") << "in a freshly started window nothing was recognised before";

  EXPECT_EQ(rows[2].name, "880001.txt") << "not in the table: the bare file name";
  EXPECT_EQ(rows[2].change, "9.09") << "closes 11 and 12";
}

// A FIFO at the path a scan reads: it must be refused without blocking the worker.
void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

TEST(MarketScan, FilesThatCannotBeReadGiveTheirReasonAndTheScanGoesOn) {
  TempDir dir;
  namespace fs = std::filesystem;
  makeFifo(dir.path("600001.txt"));
  dir.file("600002.txt", "");
  fs::create_symlink(dir.path("gone.txt"), dir.path("600003.txt"));
  fs::create_directory(dir.path("600004.txt"));
  dir.file("600005.txt", testing_support::risingDailyBars(160));
  dir.file("600006.txt", "\r\n\r\n short\r\n");
  const std::string quoteDir = dir.path().string() + "/";
  const std::vector<std::string> names = {
      "600001.txt", "600002.txt", "600003.txt", "600004.txt",
      "600005.txt", "600006.txt", "600007.txt"};  // the last one is not there at all
  const quotes::CodeTable codes = sampleCodes();
  const std::vector<ScanRow> rows =
      scanMarket(quoteDir, names, codes, ScanOptions{144, 3, std::nullopt});
  ASSERT_EQ(rows.size(), names.size());

  // A failed row has its names and its reason, nothing else.
  const auto failed = [&](const std::string& name, const std::string& reason) {
    ScanRow expected = namedScanRow(codes, name);
    expected.failure = reason;
    return expected;
  };
  EXPECT_EQ(rows[0], failed("600001.txt", quoteDir + "600001.txt 不是普通文件，无法读取!"));
  EXPECT_EQ(rows[2], failed("600003.txt", quoteDir + "600003.txt 文件不存在!"));
  EXPECT_EQ(rows[3], failed("600004.txt", quoteDir + "600004.txt 不是普通文件，无法读取!"));
  EXPECT_EQ(rows[6], failed("600007.txt", quoteDir + "600007.txt 文件不存在!"));

  // Files without a bar are read: no bar to show, and whatever the window judges of it.
  for (const std::size_t k : {1u, 5u}) {
    SCOPED_TRACE(names[k]);
    EXPECT_TRUE(rows[k].read()) << rows[k].failure;
    EXPECT_EQ(rows[k].barsRead, 0u);
    EXPECT_EQ(rows[k].date, "");
    EXPECT_EQ(rows[k].close, "");
    EXPECT_FALSE(rows[k].closeValue);
    EXPECT_EQ(rows[k].signal, windowAfterLoading(quoteDir, names[k], codes, 144).panels.text(9));
  }
  EXPECT_EQ(rows[5].linesSkipped, 3u);

  EXPECT_TRUE(rows[4].read());
  EXPECT_EQ(rows[4].barsRead, 160u);
  EXPECT_EQ(rows[4].close, "169");
}

// One worker's session scans file after file: each row is that of a freshly started window
// (nothing of the file before, such as its period, stays in it), and the loads take turns in
// the same two tables.
TEST(MarketScan, OneSessionScansEachFileAsAFreshWindow) {
  TempDir dir;
  dir.file("600000.txt", dailyWavyBars(400, 0.0));
  // Two bars two days apart: no period rule matches them.
  dir.file("600001.txt",
           testing_support::quoteHeader() +
               testing_support::quoteLines({{"2019-06-01", "1", "2", "1", "2", "5"},
                                            {"2019-06-03", "1", "3", "1", "2.5", "6"}}));
  dir.file("600002.txt", fiveMinuteWavyBars(200, 1.0));
  dir.file("600003.txt", dailyWavyBars(400, 2.0));
  const std::string quoteDir = dir.path().string();
  const quotes::CodeTable codes = sampleCodes();
  // 600009.txt is not there.
  const std::vector<std::string> names = {"600000.txt", "600003.txt", "600009.txt",
                                          "600000.txt", "600001.txt", "600002.txt"};

  ChartSession worker = scanSession(quoteDir, 233);
  std::vector<const base::Cell*> memory;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScanRow row = namedScanRow(codes, name);
    scanQuoteFile(worker, row);
    ChartSession fresh = scanSession(quoteDir, 233);
    ScanRow alone = namedScanRow(codes, name);
    scanQuoteFile(fresh, alone);
    EXPECT_EQ(row, alone);
    memory.push_back(worker.fileSeries().column(quotes::kClose).data());
  }
  EXPECT_NE(memory[0], memory[1]);
  EXPECT_EQ(memory[1], memory[2]) << "a failed load keeps the shown table";
  EXPECT_EQ(memory[3], memory[0]) << "the loads take turns in two tables";
  EXPECT_EQ(memory[4], memory[1]);
}

TEST(MarketScan, ListsTheFilesTheQuoteListShowsInNameOrder) {
  TempDir dir;
  namespace fs = std::filesystem;
  for (const char* name :
       {"600000.txt", "000001.txt", "999999.TXT", "SH600000.txt", "1.txt", "600001.csv"})
    dir.touch(name);
  makeFifo(dir.path("600002.txt"));
  fs::create_directory(dir.path("600003.txt"));
  fs::create_symlink(dir.path("gone.txt"), dir.path("600004.txt"));
  fs::create_symlink(dir.path("600000.txt"), dir.path("600005.txt"));
  EXPECT_EQ(listedQuoteFiles(dir.path().string()),
            (std::vector<std::string>{"000001.txt", "600000.txt", "600005.txt", "999999.TXT"}));
  EXPECT_TRUE(listedQuoteFiles(dir.path("missing")).empty());
}

// Ten small files 600000.txt ... 600009.txt of different lengths and shapes.
std::vector<std::string> writeTenFiles(const TempDir& dir) {
  std::vector<std::string> names;
  for (int k = 0; k < 10; ++k) {
    const std::string name = std::to_string(600000 + k) + ".txt";
    dir.file(name, k % 3 == 0 ? fiveMinuteWavyBars(150 + 40 * static_cast<std::size_t>(k), k)
                              : dailyWavyBars(100 + 60 * static_cast<std::size_t>(k), k));
    names.push_back(name);
  }
  return names;
}

TEST(MarketScan, CancelFromTheRowCallbackStopsBeforeTheNextFile) {
  TempDir dir;
  const std::vector<std::string> names = writeTenFiles(dir);
  MarketScan scan(dir.path().string(), names, sampleCodes(), ScanOptions{144, 1, std::nullopt});
  std::vector<std::size_t> seen;
  std::optional<ScanSummary> summary;
  int finishedCalls = 0;
  scan.start({.onRow =
                  [&](std::size_t index, const ScanRow&) {
                    seen.push_back(index);
                    if (seen.size() == 3) scan.cancel();
                  },
              .onFinished =
                  [&](const ScanSummary& s) {
                    summary = s;
                    ++finishedCalls;
                  }});
  scan.wait();

  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(finishedCalls, 1);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->total, 10u);
  EXPECT_EQ(summary->done, 3u);
  EXPECT_TRUE(summary->cancelled);
  EXPECT_TRUE(scan.finished());
  EXPECT_TRUE(scan.cancelled());
  EXPECT_EQ(scan.done(), 3u);
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(scan.row(k) != nullptr, k < 3) << k;
  // Taken out, a row not made is empty, names and all.
  const std::vector<ScanRow> rows = scan.takeRows();
  ASSERT_EQ(rows.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(rows[k].fileName, k < 3 ? names[k] : "") << k;
    EXPECT_EQ(rows[k].barsRead > 0, k < 3) << k;
  }
}

TEST(MarketScan, ManyThreadsGiveTheRowsOfOneThread) {
  TempDir dir;
  std::vector<std::string> names = writeTenFiles(dir);
  // Faults among them, and the same files again, so that each worker reuses its memory for
  // files of other lengths.
  dir.file("600100.txt", "");
  names.emplace_back("600100.txt");
  names.emplace_back("600101.txt");
  const std::vector<std::string> once = names;
  names.insert(names.end(), once.rbegin(), once.rend());
  const quotes::CodeTable codes = sampleCodes();

  const std::vector<ScanRow> alone =
      scanMarket(dir.path().string(), names, codes, {144, 1, std::nullopt});
  MarketScan scan(dir.path().string(), names, codes, ScanOptions{144, 7, std::nullopt});
  EXPECT_EQ(scan.threadCount(), 7u);
  std::map<std::size_t, ScanRow> reported;
  ScanCallbacks callbacks;
  callbacks.onRow = [&](std::size_t index, const ScanRow& row) {
    EXPECT_TRUE(reported.emplace(index, row).second) << "row " << index << " twice";
  };
  scan.start(std::move(callbacks));
  scan.wait();

  EXPECT_FALSE(scan.cancelled());
  EXPECT_EQ(scan.done(), names.size());
  ASSERT_EQ(reported.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(alone[k].fileName, names[k]);
    ASSERT_TRUE(scan.row(k));
    EXPECT_EQ(*scan.row(k), alone[k]);
    EXPECT_EQ(reported[k], alone[k]);
  }
  // Without a row callback, the workers leave their rows without taking turns: the same rows.
  EXPECT_EQ(scanMarket(dir.path().string(), names, codes, {144, 7, std::nullopt}), alone);
  // The second half is the first one reversed, read by workers whose memory held other files.
  for (std::size_t k = 0; k < once.size(); ++k)
    EXPECT_EQ(alone[k], alone[names.size() - 1 - k]) << names[k];
}

// The CPUs this thread may use, restored when the test ends.
class CpuAffinity {
 public:
  CpuAffinity() { ::sched_getaffinity(0, sizeof m_saved, &m_saved); }
  ~CpuAffinity() { ::sched_setaffinity(0, sizeof m_saved, &m_saved); }
  CpuAffinity(const CpuAffinity&) = delete;
  CpuAffinity& operator=(const CpuAffinity&) = delete;
  const cpu_set_t& saved() const { return m_saved; }

 private:
  cpu_set_t m_saved{};
};

TEST(MarketScan, StartsOneWorkerPerCpuThisThreadMayUse) {
  TempDir dir;
  const std::vector<std::string> names = writeTenFiles(dir);
  const CpuAffinity affinity;
  // The first one or two CPUs of those allowed, as `taskset -c 0,1` leaves them.
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &affinity.saved())) allowed.push_back(cpu);
  ASSERT_FALSE(allowed.empty());
  for (const std::size_t count : {std::size_t{1}, std::min<std::size_t>(2, allowed.size())}) {
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (std::size_t k = 0; k < count; ++k) CPU_SET(allowed[k], &narrowed);
    ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    EXPECT_EQ(base::usableCpuCount(), count);
    const MarketScan scan(dir.path().string(), names, sampleCodes(), ScanOptions{});
    EXPECT_EQ(scan.threadCount(), count);
  }
}

TEST(MarketScan, AnEmptyListFinishesAtOnce) {
  TempDir dir;
  MarketScan scan(dir.path().string(), {}, quotes::CodeTable(), ScanOptions{});
  int finishedCalls = 0;
  ScanCallbacks callbacks;
  callbacks.onFinished = [&](const ScanSummary& s) {
    ++finishedCalls;
    EXPECT_EQ(s.total, 0u);
    EXPECT_FALSE(s.cancelled);
  };
  scan.start(std::move(callbacks));
  scan.wait();
  EXPECT_EQ(finishedCalls, 1);
  EXPECT_TRUE(scan.finished());
  EXPECT_FALSE(scan.cancelled());
}

}  // namespace
}  // namespace session
