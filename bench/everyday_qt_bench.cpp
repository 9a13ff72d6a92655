// Everyday actions of a 1920 x 1080 main window showing a 100001-line quote file, from the key
// press to the panels on the screen (the backing store of the platform it runs on: offscreen
// by default, the X server under bench/measure_everyday.sh), beside their floors. F5 (reload
// and redraw)'s floor is built from floors: BM_ReadFileFloor (the file's bytes read and their
// line feeds counted, what any loader pays) plus the redraw floor of chart_redraw_qt_bench
// (BM_QPainterFloor/144: the redraw's pixels painted by QPainter directly); bench/
// measure_everyday.sh adds them. Quorvel's own loader and redraw (BM_LoadIntoAnEarlierTable,
// BM_RedrawKeyToScreen) are measured beside them, to show where F5's time goes.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "bench_window.h"
#include "long_quote_file.h"
#include "qt_bench_main.h"
#include "quotes/quote_file.h"
#include "read_whole_file.h"

namespace {

using bench::kScreenHeight;
using bench::kScreenWidth;
using bench::PaintCounter;
using bench::SilentDialogs;

struct MainWindow {
  QTemporaryDir dir;
  SilentDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;
  PaintCounter counter;
  std::string quotePath;
  bool active = false;

  MainWindow() {
    quotePath = dir.filePath(QStringLiteral("999999.txt")).toStdString();
    bench::writeWholeFile(QString::fromStdString(quotePath),
                          QByteArray::fromStdString(bench::longQuoteFileText()));
    window = bench::showMainWindow(program, dialogs, dir.path());
    window->activateWindow();
    active = QTest::qWaitForWindowActive(window.get());  // F5 is a shortcut of the active window
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (int n = 0; n < 3; ++n) window->panel(n)->installEventFilter(&counter);
  }

  bool loaded() const {
    return active && window->hasFirstDraw() &&
           window->session().series().rows() + 1 == quotes::kPriceSeriesCapacity;
  }

  // Runs the event loop until the three panels have been painted since `before`.
  bool reachScreen(long before) {
    for (int turn = 0; turn < 100 && counter.paints < before + 3; ++turn)
      QApplication::processEvents();
    return counter.paints >= before + 3;
  }
};

std::unique_ptr<MainWindow> g_window;

MainWindow& mainWindow() {
  if (!g_window) g_window = std::make_unique<MainWindow>();
  return *g_window;
}

// F5 pressed: the file reloaded, the view reset, the three panels redrawn and painted.
void BM_F5KeyToScreen(benchmark::State& state) {
  MainWindow& main = mainWindow();
  if (!main.loaded()) return state.SkipWithError("the quote file did not load");
  for (auto _ : state) {
    const long before = main.counter.paints;
    QTest::keyClick(main.window.get(), Qt::Key_F5);
    if (!main.reachScreen(before)) return state.SkipWithError("the panels were not painted");
  }
  if (main.dialogs.shown != 0) state.SkipWithError("the window showed a message box");
}
BENCHMARK(BM_F5KeyToScreen)->Unit(benchmark::kMillisecond);

// Floor of the load: the file read whole and its line feeds counted (memchr).
void BM_ReadFileFloor(benchmark::State& state) {
  MainWindow& main = mainWindow();
  std::string bytes;
  for (auto _ : state) {
    if (!bench::readWholeFile(main.quotePath, bytes)) return state.SkipWithError("cannot read");
    std::size_t lines = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(found) + 1;
    }
    if (lines + 1 < quotes::kPriceSeriesCapacity) return state.SkipWithError("lines missing");
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_ReadFileFloor)->Unit(benchmark::kMillisecond);

// Quorvel's loader alone on the same file, as F5 runs it: into the table of the load before
// the last.
void BM_LoadIntoAnEarlierTable(benchmark::State& state) {
  MainWindow& main = mainWindow();
  quotes::PriceSeries earlier, last;
  for (auto _ : state) {
    quotes::LoadResult load = quotes::loadQuoteFile(main.quotePath, std::move(earlier));
    if (load.value().series.rows() + 1 != quotes::kPriceSeriesCapacity)
      return state.SkipWithError("rows missing");
    earlier = std::exchange(last, std::move(load.value().series));
  }
}
BENCHMARK(BM_LoadIntoAnEarlierTable)->Unit(benchmark::kMillisecond);

// The loader into a table of its own, for comparison.
void BM_LoadIntoAFreshTable(benchmark::State& state) {
  MainWindow& main = mainWindow();
  for (auto _ : state) {
    quotes::LoadResult load = quotes::loadQuoteFile(main.quotePath);
    if (load.value().series.rows() + 1 != quotes::kPriceSeriesCapacity)
      return state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(load);
  }
}
BENCHMARK(BM_LoadIntoAFreshTable)->Unit(benchmark::kMillisecond);

// Quorvel's redraw: "KN=144" chosen again: the window and dispersion tables rebuilt, the three
// panels redrawn and painted, as F5 does after its load.
void BM_RedrawKeyToScreen(benchmark::State& state) {
  MainWindow& main = mainWindow();
  if (!main.loaded()) return state.SkipWithError("the quote file did not load");
  QAction* kn144 = main.window->findChild<QAction*>(QStringLiteral("munKN1"));
  if (!kn144) return state.SkipWithError("no munKN1");
  for (auto _ : state) {
    const long before = main.counter.paints;
    kn144->trigger();
    if (!main.reachScreen(before)) return state.SkipWithError("the panels were not painted");
  }
}
BENCHMARK(BM_RedrawKeyToScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] { g_window.reset(); });
}
