// The stock's drawings in a 1920 x 1080 main window at KN = 144: a crosshair mouse move over the
// price panel and a redraw of the price and dispersion panels, each with no drawings and with
// 200 trend lines on screen. The drawings are in the panels' pictures, so a move should cost
// what it costs without them, and a redraw little more.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "app/frm_main.h"
#include "app/program.h"
#include "base/date.h"
#include "bench_window.h"
#include "charts/drawing.h"
#include "charts/drawing_file.h"
#include "qt_bench_main.h"

namespace {

using bench::settle;
using bench::SilentDialogs;
constexpr int kBars = 1200;
constexpr double kFirstDay = 43467;  // 2019-01-02

// Daily bars from 2019-01-02 on: a seeded random walk of closes around 3000.
QByteArray quoteText() {
  std::string text = " 日期 开盘 最高 最低 收盘 成交量\r\n";
  std::mt19937 engine(20190102u);
  std::normal_distribution<double> step(0.0, 0.01);
  double close = 3000;
  char line[160];
  for (int k = 0; k < kBars; ++k) {
    const double open = close;
    close *= 1.0 + step(engine);
    const base::DateParts day = base::dateParts(kFirstDay + k);
    std::snprintf(line, sizeof line, " %04d-%02d-%02d %.2f %.2f %.2f %.2f 1000000\r\n", day.year,
                  day.month, day.day, open, std::max(open, close) * 1.01,
                  std::min(open, close) * 0.99, close);
    text += line;
  }
  return QByteArray::fromStdString(text);
}

// `count` trend lines between bars of the newest 144, at prices around the closes.
std::string drawingsText(int count) {
  charts::DrawingFile file;
  std::mt19937 engine(7u);
  std::uniform_int_distribution<int> bar(kBars - 144, kBars - 1);
  std::uniform_real_distribution<double> price(2900, 3100);
  for (int i = 0; i < count; ++i) {
    charts::Drawing line;
    line.id = charts::newDrawingId();
    line.tool = charts::DrawingTool::TrendLine;
    line.anchors = {{kFirstDay + bar(engine), price(engine)},
                    {kFirstDay + bar(engine), price(engine)}};
    file.drawings.push_back(line);
  }
  return charts::drawingFileText(file);
}

struct MainWindow {
  QTemporaryDir dir;
  SilentDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;

  explicit MainWindow(int drawings) {
    bench::writeWholeFile(dir.filePath(QStringLiteral("999999.txt")), quoteText());
    QDir(dir.path()).mkpath(QStringLiteral("drawings"));
    bench::writeWholeFile(dir.filePath(QStringLiteral("drawings/999999.json")),
                          QByteArray::fromStdString(drawingsText(drawings)));
    window = bench::showMainWindow(program, dialogs, dir.path());
    settle();
  }

  void moveMouse(QPointF pixel) {
    app::ChartPanel* panel = window->panel(0);
    QMouseEvent move(QEvent::MouseMove, pixel, panel->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
  }
};

std::unique_ptr<MainWindow> g_windows[2];

// One window at a time: another one shown would take its share of every event-loop turn.
MainWindow& mainWindow(int drawings) {
  const std::size_t index = drawings > 0 ? 1 : 0;
  g_windows[1 - index].reset();
  std::unique_ptr<MainWindow>& window = g_windows[index];
  if (!window) window = std::make_unique<MainWindow>(drawings);
  return *window;
}

// The handler and the repaint the move asks for, run by the event loop.
void BM_CrosshairMoveOverDrawings(benchmark::State& state) {
  MainWindow& main = mainWindow(static_cast<int>(state.range(0)));
  if (main.dialogs.shown != 0) return state.SkipWithError("the window showed a message box");
  const QWidget& panel = *main.window->panel(0);
  long iteration = 0;
  for (auto _ : state) {
    main.moveMouse(iteration++ % 2 == 0 ? QPointF(panel.width() * 0.3, panel.height() * 0.4)
                                        : QPointF(panel.width() * 0.7, panel.height() * 0.6));
    QApplication::processEvents();
  }
  state.counters["drawings"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CrosshairMoveOverDrawings)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// The price and the dispersion panel drawn anew, with the repaint that follows.
void BM_RedrawWithDrawings(benchmark::State& state) {
  MainWindow& main = mainWindow(static_cast<int>(state.range(0)));
  if (main.dialogs.shown != 0) return state.SkipWithError("the window showed a message box");
  for (auto _ : state) {
    main.window->DRAW_KXT();
    main.window->DRAW_KXT1();
    QApplication::processEvents();
  }
  state.counters["drawings"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RedrawWithDrawings)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] {
    for (std::unique_ptr<MainWindow>& window : g_windows) window.reset();
  });
}
