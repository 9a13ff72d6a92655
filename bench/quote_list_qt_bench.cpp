// "股票行情" on a whole market's quote directory: 5300 stocks and the index, named in a dm.txt,
// listed by a 1920 x 1080 main window from the command to the last row, with the longest time
// the event loop went unserved meanwhile, beside its floor: a bare readdir of the same directory.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#include "app/event_loop_gap.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "app/quote_list_fill.h"
#include "bench_window.h"
#include "qt_bench_main.h"

namespace {

constexpr int kStocks = 5300;
constexpr int kRows = kStocks + 1;  // and the index 999999

struct MarketWindow {
  QTemporaryDir dir;
  bench::SilentDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;
  std::string quoteDir;
  bool ready = false;

  MarketWindow() {
    const QString quotes = dir.filePath(QStringLiteral("quotes"));
    quoteDir = quotes.toStdString() + "/";
    QByteArray codes = "1,零行股票\tLHGP\t1\t2\t3\t4\t5\tind\treg\trp\tld\r\n";
    bool written = QDir().mkpath(quotes);
    for (int i = 0; i < kStocks && written; ++i) {
      const QByteArray code = QByteArray::number(i < 2650 ? 600000 + i : 1 + i);
      const QByteArray padded = code.rightJustified(6, '0');
      codes +=
          padded + ",股票" + padded + "\tGP" + padded + "\t1\t2\t3\t4\t5\tind\treg\trp\tld\r\n";
      written = bench::writeWholeFile(quotes + "/" + QString::fromLatin1(padded) + ".txt",
                                      "2024/01/02,10,11,9,10.5,1000\r\n");
    }
    // The index the window opens at start, as in every quote directory.
    written = written &&
              bench::writeWholeFile(quotes + "/999999.txt", "2024/01/02,10,11,9,10.5,1000\r\n") &&
              bench::writeWholeFile(dir.filePath(QStringLiteral("dm.txt")), codes) &&
              bench::writeWholeFile(dir.filePath(QStringLiteral("set.ini")),
                                    QByteArray::fromStdString(quoteDir) + "\r\n");
    window = bench::showMainWindow(program, dialogs, dir.path());
    bench::settle();
    ready = written && window->hasFirstDraw();
  }

  QListWidget* list() const { return window->findChild<QListWidget*>(QStringLiteral("LST_GZ")); }
  app::QuoteListFill* fill() const { return window->findChild<app::QuoteListFill*>(); }
  QAction* command() const { return window->findChild<QAction*>(QStringLiteral("munIndex")); }
};

std::unique_ptr<MarketWindow> g_window;

MarketWindow& marketWindow() {
  if (!g_window) g_window = std::make_unique<MarketWindow>();
  return *g_window;
}

// The list opened and filled: from the command to the last row, the event loop running as it
// does for the user (a timer every 5 ms stands for the input and painting it must serve).
void BM_ListWholeMarket(benchmark::State& state) {
  MarketWindow& market = marketWindow();
  if (!market.ready) return state.SkipWithError("the quote directory or window is not ready");
  qint64 longestGap = 0;
  for (auto _ : state) {
    app::testing::EventLoopGapMonitor gaps;
    gaps.start();
    market.command()->trigger();  // opens and fills
    while (market.fill()->isRunning()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    gaps.stop();
    longestGap = std::max(longestGap, gaps.longestGapMs());
    state.PauseTiming();
    if (market.list()->count() != kRows) return state.SkipWithError("rows missing");
    market.command()->trigger();  // closes
    bench::settle();
    state.ResumeTiming();
  }
  state.counters["longest_gap_ms"] = static_cast<double>(longestGap);
  state.counters["rows"] = kRows;
  if (market.dialogs.shown != 0) state.SkipWithError("the window showed a message box");
}
BENCHMARK(BM_ListWholeMarket)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the directory's names read with readdir, nothing else done with them.
void BM_BareReaddir(benchmark::State& state) {
  MarketWindow& market = marketWindow();
  for (auto _ : state) {
    DIR* dir = ::opendir(market.quoteDir.c_str());
    if (dir == nullptr) return state.SkipWithError("no directory");
    long names = 0;
    while (const dirent* entry = ::readdir(dir)) names += entry->d_name[0] != '.';
    ::closedir(dir);
    if (names != kRows) return state.SkipWithError("names missing");
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_BareReaddir)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] { g_window.reset(); });
}
