// The chart menu's two saves of a 1920 x 1080 main window showing a 100001-line quote file, at
// KN = 144 and KN = 987: "保存图片…" (the panels grabbed as shown, PNG-encoded, written) beside
// "保存为SVG…" (the three renderers run again through the SVG canvas, the text written).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "analysis/navigation.h"
#include "app/chart_export.h"
#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "base/date.h"
#include "bench_window.h"
#include "long_quote_file.h"
#include "qt_bench_main.h"
#include "quotes/quote_file.h"

namespace {

using bench::kScreenHeight;
using bench::kScreenWidth;
using bench::settle;

// Every save dialog is answered with `savePath`; any other box is counted as a fault.
class SaveDialogs : public app::Dialogs {
 public:
  QString savePath;
  int unexpected = 0;
  void showMessage(QWidget*, const QString&) override { ++unexpected; }
  bool askYesNo(QWidget*, const QString&) override { return ++unexpected, false; }
  QString askText(QWidget*, const QString&, const QString&, const QString&) override {
    ++unexpected;
    return {};
  }
  QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return savePath;
  }
};

// A header line and 100000 daily bars: a seeded random walk of closes.
QByteArray quoteText() { return QByteArray::fromStdString(bench::longQuoteFileText()); }

struct MainWindow {
  QTemporaryDir dir;
  SaveDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;

  MainWindow() {
    bench::writeWholeFile(dir.filePath(QStringLiteral("999999.txt")), quoteText());
    window = bench::showMainWindow(program, dialogs, dir.path());
    settle();
  }

  bool showKn(int kn) {
    for (std::size_t i = 0; i < analysis::kWindowLengths.size(); ++i) {
      if (analysis::kWindowLengths[i] != kn) continue;
      auto* action = window->findChild<QAction*>(QStringLiteral("munKN%1").arg(i));
      if (!action) return false;
      action->trigger();
      settle();
      return window->session().view().kn == kn;
    }
    return false;
  }
};

std::unique_ptr<MainWindow> g_window;

MainWindow& mainWindow() {
  if (!g_window) g_window = std::make_unique<MainWindow>();
  return *g_window;
}

// Triggers the chart menu's item `name` once per iteration, saving to a file of `suffix`.
void runSave(benchmark::State& state, const char* name, const char* suffix) {
  MainWindow& main = mainWindow();
  if (main.window->session().series().rows() + 1 != quotes::kPriceSeriesCapacity)
    return state.SkipWithError("the quote file did not load");
  if (!main.showKn(static_cast<int>(state.range(0)))) return state.SkipWithError("no such KN");
  main.dialogs.savePath = main.dir.filePath(QStringLiteral("chart.") + QLatin1String(suffix));
  std::unique_ptr<QMenu> menu(
      main.window->findChild<app::ChartExport*>()->createMenu(main.window.get()));
  QAction* item = menu->findChild<QAction*>(QLatin1String(name));
  if (!item) return state.SkipWithError("no such menu item");
  for (auto _ : state) item->trigger();
  if (main.dialogs.unexpected != 0) return state.SkipWithError("the window showed a message box");
  state.counters["file_bytes"] = static_cast<double>(QFileInfo(main.dialogs.savePath).size());
}

void BM_SaveChartPng(benchmark::State& state) { runSave(state, "munSaveImage", "png"); }
BENCHMARK(BM_SaveChartPng)->Arg(144)->Arg(987)->Unit(benchmark::kMillisecond);

void BM_SaveChartSvg(benchmark::State& state) { runSave(state, "munSaveSvg", "svg"); }
BENCHMARK(BM_SaveChartSvg)->Arg(144)->Arg(987)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] { g_window.reset(); });
}
