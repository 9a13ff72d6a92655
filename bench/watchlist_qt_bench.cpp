// 自选股 on a whole market's quote directory (5300 stocks and the index): Ctrl+↓ to the next
// stock of all files (the directory listed as the quote list lists it, then the file loaded and
// drawn), the same on a list of 100 codes, and the quote list filled with that list.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/frm_main.h"
#include "app/program.h"
#include "bench_window.h"
#include "qt_bench_main.h"

namespace {

constexpr int kStocks = 5300;
constexpr int kListed = 100;

struct MarketWindow {
  QTemporaryDir dir;
  bench::SilentDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;
  bool ready = false;

  MarketWindow() {
    const QString quotes = dir.filePath(QStringLiteral("quotes"));
    QByteArray codes = "1,零行股票\tLHGP\t1\t2\t3\t4\t5\tind\treg\trp\tld\r\n";
    QByteArray list;
    QByteArray bars;
    for (int day = 1; day <= 28; ++day)
      bars +=
          "2024/01/" + QByteArray::number(day).rightJustified(2, '0') + ",10,11,9,10.5,1000\r\n";
    bool written = QDir().mkpath(quotes) && QDir().mkpath(dir.filePath("watchlists"));
    for (int i = 0; i < kStocks && written; ++i) {
      const QByteArray padded =
          QByteArray::number(i < 2650 ? 600000 + i : 1 + i).rightJustified(6, '0');
      codes +=
          padded + ",股票" + padded + "\tGP" + padded + "\t1\t2\t3\t4\t5\tind\treg\trp\tld\r\n";
      if (i % (kStocks / kListed) == 0 && list.count('\n') < kListed) list += padded + "\n";
      written = bench::writeWholeFile(quotes + "/" + QString::fromLatin1(padded) + ".txt", bars);
    }
    written =
        written && bench::writeWholeFile(quotes + "/999999.txt", bars) &&
        bench::writeWholeFile(dir.filePath(QStringLiteral("dm.txt")), codes) &&
        bench::writeWholeFile(dir.filePath(QStringLiteral("watchlists/自选股.txt")), list) &&
        bench::writeWholeFile(dir.filePath(QStringLiteral("set.ini")), quotes.toUtf8() + "/\r\n");
    window = bench::showMainWindow(program, dialogs, dir.path());
    bench::settle();
    ready = written && window->hasFirstDraw();
  }

  QAction* action(const char* name) const {
    return window->findChild<QAction*>(QString::fromLatin1(name));
  }
  QListWidget* list() const { return window->findChild<QListWidget*>(QStringLiteral("LST_GZ")); }
  QTabBar* listSwitch() const {
    return window->findChild<QTabBar*>(QStringLiteral("watchlistSwitch"));
  }
};

std::unique_ptr<MarketWindow> g_window;

MarketWindow& marketWindow() {
  if (!g_window) g_window = std::make_unique<MarketWindow>();
  return *g_window;
}

// Ctrl+↓ with the switch on 全部 (arg 0) or on the list (arg 1): the next file opened and drawn.
void BM_NextStock(benchmark::State& state) {
  MarketWindow& market = marketWindow();
  if (!market.ready) return state.SkipWithError("the quote directory or window is not ready");
  market.listSwitch()->setCurrentIndex(static_cast<int>(state.range(0)));
  QAction* next = market.action("munWatchNext");
  std::string before = market.window->session().currentFile();
  for (auto _ : state) {
    next->trigger();
    const std::string& now = market.window->session().currentFile();
    if (now == before) return state.SkipWithError("no next stock");
    before = now;
  }
  if (market.dialogs.shown != 0) state.SkipWithError("the window showed a message box");
}
BENCHMARK(BM_NextStock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// "股票行情" with the switch on a list of 100 codes: the rows filled, then the list closed.
void BM_ListOfAWatchlist(benchmark::State& state) {
  MarketWindow& market = marketWindow();
  if (!market.ready) return state.SkipWithError("the quote directory or window is not ready");
  market.listSwitch()->setCurrentIndex(1);
  QAction* command = market.action("munIndex");
  for (auto _ : state) {
    command->trigger();  // opens and fills
    state.PauseTiming();
    if (market.list()->count() != kListed) return state.SkipWithError("rows missing");
    command->trigger();  // closes
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListOfAWatchlist)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] { g_window.reset(); });
}
