// A crosshair mouse move over the price panel of a 1920 x 1080 main window (the handler and
// the repaint it causes) at KN = 144 and KN = 987, beside its floor: showing a cached
// 1920 x 1080 frame with four lines drawn over it.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "analysis/navigation.h"
#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "base/date.h"
#include "bench_window.h"
#include "qt_bench_main.h"

namespace {

using bench::kScreenHeight;
using bench::kScreenWidth;
using bench::PaintCounter;
using bench::settle;
using bench::SilentDialogs;
constexpr int kBars = 1200;

// A quote file of daily bars from 2019-01-02 on: a seeded random walk of closes.
QByteArray quoteText() {
  std::string text = " 日期 开盘 最高 最低 收盘 成交量\r\n";
  std::mt19937 engine(20190102u);
  std::normal_distribution<double> step(0.0, 0.015);
  std::uniform_real_distribution<double> spread(0.0, 0.02);
  const double firstDay = *base::serialDay(2019, 1, 2);
  double close = 3000;
  char line[160];
  for (int k = 0; k < kBars; ++k) {
    const double open = close;
    close *= 1.0 + step(engine);
    const base::DateParts day = base::dateParts(firstDay + k);
    std::snprintf(line, sizeof line, " %04d-%02d-%02d %.2f %.2f %.2f %.2f %.0f\r\n", day.year,
                  day.month, day.day, open, std::max(open, close) * (1 + spread(engine)),
                  std::min(open, close) * (1 - spread(engine)), close,
                  1e6 * (1 + 10 * spread(engine)));
    text += line;
  }
  return QByteArray::fromStdString(text);
}

// The main window on a temporary program directory holding 999999.txt, shown at 1920 x 1080.
struct MainWindow {
  QTemporaryDir dir;
  SilentDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;
  PaintCounter panelPaints;

  MainWindow() {
    bench::writeWholeFile(dir.filePath(QStringLiteral("999999.txt")), quoteText());
    window = bench::showMainWindow(program, dialogs, dir.path());
    settle();
    window->panel(0)->installEventFilter(&panelPaints);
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

  int draws() const {
    return window->panel(0)->drawCount() + window->panel(1)->drawCount() +
           window->panel(2)->drawCount();
  }

  // A real mouse move over the price panel at a pixel of it.
  void moveMouse(QPointF pixel) {
    app::ChartPanel* panel = window->panel(0);
    QMouseEvent move(QEvent::MouseMove, pixel, panel->mapToGlobal(pixel), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
  }
};

std::unique_ptr<MainWindow> g_window;

MainWindow& mainWindow() {
  if (!g_window) g_window = std::make_unique<MainWindow>();
  return *g_window;
}

// Two places over the price panel, so that every move moves the crosshair.
QPointF movePosition(const QWidget& panel, long iteration) {
  return iteration % 2 == 0 ? QPointF(panel.width() * 0.3, panel.height() * 0.4)
                            : QPointF(panel.width() * 0.7, panel.height() * 0.6);
}

template <class Move>
void runMoves(benchmark::State& state, Move move) {
  MainWindow& main = mainWindow();
  if (main.dialogs.shown != 0) return state.SkipWithError("the window showed a message box");
  if (!main.showKn(static_cast<int>(state.range(0)))) return state.SkipWithError("no such KN");
  const int drawsBefore = main.draws();
  const long paintsBefore = main.panelPaints.paints;
  long iteration = 0;
  for (auto _ : state) {
    main.moveMouse(movePosition(*main.window->panel(0), iteration++));
    move(main);
  }
  state.counters["renderer_calls"] = main.draws() - drawsBefore;
  state.counters["panel_paints_per_move"] =
      static_cast<double>(main.panelPaints.paints - paintsBefore) / static_cast<double>(iteration);
  state.counters["panel_width"] = main.window->panel(0)->width();
  state.counters["outer_width"] = main.window->frameGeometry().width();
}

// The handler, then a full repaint of the chart area forced at once (the panels, the
// crosshair lines and labels over them), then the events the move posted.
void BM_CrosshairMove(benchmark::State& state) {
  runMoves(state, [](MainWindow& main) {
    main.window->centralWidget()->repaint();
    QApplication::processEvents();
  });
}
BENCHMARK(BM_CrosshairMove)->Arg(144)->Arg(987)->Unit(benchmark::kMicrosecond);

// The handler and only the repaint the move itself asks for (the regions of the moved
// overlays and changed texts), run by the event loop.
void BM_CrosshairMoveDirtyOnly(benchmark::State& state) {
  runMoves(state, [](MainWindow&) { QApplication::processEvents(); });
}
BENCHMARK(BM_CrosshairMoveDirtyOnly)->Arg(144)->Arg(987)->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 image whose pixels start `pageOffset` bytes into a page of its own buffer.
//
// The floors copy a whole frame line by line; on some processors the C library's copy runs
// about ten times slower when the target lies a few bytes after the source modulo 4096, which
// two plain allocations can happen to give. The floors place their images so that the copy
// runs at memory speed, as a floor should.
class PlacedImage {
 public:
  explicit PlacedImage(std::uintptr_t pageOffset)
      : m_buffer(static_cast<uchar*>(std::aligned_alloc(kPage, kBytes + kPage))),
        m_image(m_buffer.get() + pageOffset % kPage, kScreenWidth, kScreenHeight, kLineBytes,
                QImage::Format_RGB32) {}

  QImage& image() { return m_image; }

 private:
  static constexpr std::size_t kPage = 4096;
  static constexpr int kLineBytes = kScreenWidth * 4;
  static constexpr std::size_t kBytes = static_cast<std::size_t>(kLineBytes) * kScreenHeight;

  struct Free {
    void operator()(uchar* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uchar, Free> m_buffer;
  QImage m_image;
};

std::uintptr_t pageOffsetOf(const uchar* bytes) {
  return reinterpret_cast<std::uintptr_t>(bytes) % 4096;
}

// A frame with something on it: a background and a band of red lines.
void paintFrame(QImage& frame) {
  frame.fill(QColor(40, 40, 40));
  QPainter painter(&frame);
  painter.setPen(QColor(255, 0, 0));
  for (int x = 0; x < kScreenWidth; x += 2) painter.drawLine(x, 100 + x % 300, x, 500 + x % 200);
}

// The crosshair over a frame: three vertical lines and one horizontal one.
void drawCrosshair(QPainter& painter, long iteration) {
  const int x = iteration % 2 == 0 ? 576 : 1344;
  const int y = iteration % 2 == 0 ? 173 : 259;
  painter.setPen(QColor(192, 192, 192));
  painter.drawLine(x, 0, x, 432);
  painter.drawLine(x, 432, x, 864);
  painter.drawLine(x, 864, x, 1002);
  painter.drawLine(0, y, 1907, y);
}

// The floor: a cached 1920 x 1080 frame drawn into another image with four lines over it. The
// frame is drawn to a target rectangle, as the chart panels draw their pictures.
void BM_CachedFrameFloor(benchmark::State& state) {
  PlacedImage frame(0);
  PlacedImage screen(0);
  paintFrame(frame.image());
  long iteration = 0;
  for (auto _ : state) {
    QPainter painter(&screen.image());
    painter.drawImage(QRectF(screen.image().rect()), frame.image());
    drawCrosshair(painter, iteration++);
    painter.end();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CachedFrameFloor)->Unit(benchmark::kMicrosecond);

// A plain top-level widget that shows a cached frame and four lines over it.
class CachedFrameWidget : public QWidget {
 public:
  std::unique_ptr<PlacedImage> frame;
  long iteration = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (frame) painter.drawImage(QRectF(rect()), frame->image());
    drawCrosshair(painter, iteration);
  }
};

// The same floor through the widget machinery: the widget repainted at once, then the event
// loop run, as for the move. The frame is placed like the window's backing store.
void BM_CachedFrameWidgetFloor(benchmark::State& state) {
  CachedFrameWidget widget;
  widget.setAttribute(Qt::WA_OpaquePaintEvent);
  widget.resize(kScreenWidth, kScreenHeight);
  widget.show();
  settle();
  const auto* store = widget.backingStore() ? widget.backingStore()->paintDevice() : nullptr;
  if (!store || store->devType() != QInternal::Image)
    return state.SkipWithError("the backing store is not an image");
  widget.frame =
      std::make_unique<PlacedImage>(pageOffsetOf(static_cast<const QImage*>(store)->constBits()));
  paintFrame(widget.frame->image());
  for (auto _ : state) {
    ++widget.iteration;
    widget.repaint();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_CachedFrameWidgetFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] { g_window.reset(); });
}
